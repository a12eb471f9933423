/*
 * Runs platform::Format and FormatV on Windows-style wide format strings and compares the text
 * they give, then checks how TranslateWideFormat rewrites such strings. A table of cases feeds one
 * parameterised test, in which every case defers its call until the test body runs. The tests
 * after the table cover skipped pointers, very long text and numbers, conversions past the size
 * limit, and the storage formatting reuses. That storage belongs to the thread and is shared by
 * successive calls, so the buffer test depends on the order of its calls.
 */
#include "platform/WideFormat.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/ThreadScratch.h"

using platform::Format;
using platform::TranslateWideFormat;

namespace {

// The call is kept as a function because the number and types of the arguments differ from case to
// case and could not be stored as plain data.
struct FormatCase {
  const char* szName;
  std::function<CString()> fnFormat;
  CString strExpected;
};

class WideFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WideFormatTest, FormatsInTheWindowsWideConventions) {
  EXPECT_EQ(GetParam().fnFormat(), GetParam().strExpected);
}

// Needs more than 32 bits, so a %I64d read as a 32-bit integer would show other digits.
const std::int64_t kBig = 1234567890123;

// In these conventions %s and %c take wide text, while %S, %hs and %hc take narrow text read as
// UTF-8. A letter that is no conversion takes no argument: in "%y %d" the 3 still reaches %d.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideFormatTest,
    ::testing::Values(
        FormatCase{"WideS", [] { return Format(L"%s=%d", L"x", 5); }, L"x=5"},
        FormatCase{"WideC", [] { return Format(L"[%c]", L'\u00e9'); }, L"[\u00e9]"},
        FormatCase{"NarrowUpperS", [] { return Format(L"%S!", "caf\xc3\xa9"); }, L"caf\u00e9!"},
        FormatCase{"NarrowHs", [] { return Format(L"%hs", "abc"); }, L"abc"},
        FormatCase{"NarrowHc", [] { return Format(L"%hc", 'q'); }, L"q"},
        FormatCase{"WideLsLcWs", [] { return Format(L"%ls%lc%ws", L"a", L'b', L"c"); }, L"abc"},
        FormatCase{"I64", [] { return Format(L"%I64d/%I64u", kBig, std::uint64_t{7}); },
                   L"1234567890123/7"},
        FormatCase{"I32AndI", [] { return Format(L"%I32d %Iu", 42, std::size_t{9}); }, L"42 9"},
        FormatCase{"FlagsWidthPrecision",
                   [] { return Format(L"%-5d|%05.1f|%+d|%x", 3, 2.25, 4, 255); },
                   L"3    |002.2|+4|ff"},
        FormatCase{"IntegerFlags",
                   [] {
                     // Zero gets no 0x prefix, and with precision 0 it prints nothing at all. In
                     // %#08X the prefix counts towards the width, so 255 becomes 0X and six
                     // digits. In %#.3o the 8 is octal 10, padded to 010, which already has the
                     // leading zero that # asks for. %hd keeps the low 16 bits: 0x18000 becomes
                     // 0x8000, which is -32768.
                     return Format(L"%#x|%#o|%.0d|%+u|% d|%-+5d|%05d|%#08X|%#.3o|%hd", 0, 0, 0,
                                   5u, 3, 7, -42, 255, 8, 0x18000);
                   },
                   L"0|0||5| 3|+7   |-0042|0X0000FF|010|-32768"},
        FormatCase{"StarWidth", [] { return Format(L"%*d|%.*s", 4, 7, 2, L"xyz"); }, L"   7|xy"},
        FormatCase{"PlainIntegers",
                   [] {
                     // The expected text for the %l conversions relies on a 64-bit long.
                     return Format(L"%d %i %u %x %ld %lu %lx", INT_MIN, -1, 4294967295u, 0xbeefu,
                                   LONG_MIN, ULONG_MAX, 255ul);
                   },
                   L"-2147483648 -1 4294967295 beef -9223372036854775808 18446744073709551615 ff"},
        FormatCase{"PercentPercent", [] { return Format(L"100%%"); }, L"100%"},
        FormatCase{"HhReadsAsH",
                   [] { return Format(L"%hhx %hhd %hx", 0x123, 0x1FF, 0x12345); },
                   L"123 511 2345"},
        // A percent sign that starts no conversion goes with what it has gathered; the character
        // that ends it shows.
        FormatCase{"LonePercentAtEnd", [] { return Format(L"%d%", 1); }, L"1"},
        FormatCase{"UnknownConversionShowsItsLetter", [] { return Format(L"%y %d", 3); }, L"y 3"},
        FormatCase{"UnknownConversionLosesFlagsWidthAndSize",
                   [] { return Format(L"%b|%I64D|%-05.2hk|%hf|%5%d"); }, L"b|D|k|f|%d"},
        FormatCase{"DanglingConversionAtEnd", [] { return Format(L"a%3h"); }, L"a"},
        FormatCase{"PositionalIsNoConversion", [] { return Format(L"%1$d"); }, L"$d"},
        FormatCase{"NullWideText", [] { return Format(L"%s", static_cast<wchar_t*>(nullptr)); },
                   L"(null)"},
        FormatCase{"NullTextsCutByPrecision",
                   [] {
                     // Precision also cuts the text shown for a null pointer: three characters of
                     // "(null)" leave "(nu" and two leave "(n".
                     return Format(L"%.3s|%.2S|%S", static_cast<wchar_t*>(nullptr),
                                   static_cast<char*>(nullptr), static_cast<char*>(nullptr));
                   },
                   L"(nu|(n|(null)"},
        // Narrow arguments that are not UTF-8 keep the message; every stray byte is one U+FFFD.
        FormatCase{"NarrowNotUtf8", [] { return Format(L"user=%S id=%d", "Jos\xe9", 42); },
                   L"user=Jos\ufffd id=42"},
        FormatCase{"NarrowCharNotAscii", [] { return Format(L"ch=%hc id=%d", 0xE9, 42); },
                   L"ch=\ufffd id=42"},
        FormatCase{"NarrowEveryStrayByte",
                   [] { return Format(L"[%hs]", "a\xff\xfe" "b\xe2\x82"); },
                   L"[a\ufffd\ufffdb\ufffd\ufffd]"},
        FormatCase{"NarrowWidthAndPrecisionCountCharacters",
                   [] {
                     // The first argument gives three characters from five bytes, and the two-byte
                     // character in %5S is padded with four spaces, not three.
                     return Format(L"[%.3S|%5S|%-4hs]", "\xc3\xa9t\xc3\xa9s", "\xc3\xa9", "ab");
                   },
                   L"[\u00e9t\u00e9|    \u00e9|ab  ]"},
        FormatCase{"NarrowPrecisionReadsNoFurther",
                   [] {
                     // No NUL after the three bytes: the sanitizer sees any read past them.
                     const auto bytes = std::make_unique<char[]>(3);
                     std::memcpy(bytes.get(), "abc", 3);
                     // One precision stands in the format and the other comes from the arguments,
                     // so both ways have to bound the read.
                     return Format(L"[%.3hs|%.*S]", bytes.get(), 2, bytes.get());
                   },
                   L"[abc|ab]"},
        FormatCase{"WideTextsAsTheyAre",
                   [] {
                     // An unpaired surrogate here, and a value beyond the last code point below,
                     // come out unchanged, unlike bad narrow bytes, which become U+FFFD. The three
                     // units in a width of four get one space.
                     const wchar_t szOdd[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
                     return Format(L"[%4ls|%lc]", szOdd, static_cast<wchar_t>(0x110000));
                   },
                   CString{L'[', L' ', L'a', static_cast<wchar_t>(0xD800), L'b', L'|',
                           static_cast<wchar_t>(0x110000), L']'}},
        FormatCase{"NoConversion", [] { return Format(L"plain"); }, L"plain"},
        FormatCase{"FullStopInReals", [] { return Format(L"%.2f", 1.5); }, L"1.50"}),
    CaseName());

TEST(WideFormat, PercentNReadsItsPointerAndWritesNothing) {
  int nTarget = 77;
  // %n has to use up its pointer, or %d would read that instead of the 5. The translation checked
  // at the end turns it into %.0ls, which takes a pointer and reads no characters.
  EXPECT_EQ(Format(L"a%nb%d", &nTarget, 5), L"ab5");
  EXPECT_EQ(nTarget, 77);
}

TEST(WideFormat, LongTextIsNeverCut) {
  const CString strLong(100000, L'z');
  EXPECT_EQ(Format(L"<%s>", strLong.c_str()), L"<" + strLong + L">");
}

// Wraps variadic arguments in the va_list that FormatV takes and hands back its result, which is
// false when a conversion was dropped for its size.
bool FormatInto(CString& strOut, const wchar_t* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  const bool bOk = platform::FormatV(strOut, szFormat, args);
  va_end(args);
  return bOk;
}

// Copies each char to one wchar_t by value, which is enough for the ASCII digits, sign and point
// it is given here.
CString Widen(std::string_view text) { return CString(text.begin(), text.end()); }

// Numbers as long as they come are printed whole.
TEST(WideFormat, LongestNumbersShowWhole) {
  // Room for the longest number below: an 80-bit LDBL_MAX has 4933 digits, and the point and two
  // decimals make 4936. std::to_chars writes no terminator, so result.ptr marks the end.
  char szDigits[5000];
  auto result = std::to_chars(szDigits, szDigits + sizeof szDigits, -DBL_MAX,
                              std::chars_format::fixed, 0);
  EXPECT_EQ(Format(L"%.0f", -DBL_MAX), Widen({szDigits, result.ptr}));
  result = std::to_chars(szDigits, szDigits + sizeof szDigits, LDBL_MAX,
                         std::chars_format::fixed, 2);
  EXPECT_EQ(Format(L"%+.2Lf", LDBL_MAX), L"+" + Widen({szDigits, result.ptr}));
  // 2^64-1 has 22 octal digits, so a precision of 30 puts eight zeros in front, and # adds none.
  EXPECT_EQ(Format(L"%#.30llo", ~0ull), L"000000001777777777777777777777");
}

// Formatting ends however large a width or precision asks to be: a conversion that would take the
// message past its limit shows nothing, and the rest of the message stays.
TEST(WideFormat, ConversionPastTheLimitShowsNothingAndTheRestStays) {
  // Four conversions are dropped here: widths of INT_MAX, of INT_MIN, whose negation does not fit
  // an int, and of 99999999999, and a precision of 1 << 30. Each still uses up its arguments,
  // which is why the last %5d gets the 3.
  CString strOut;
  EXPECT_FALSE(FormatInto(strOut, L"a%*db%*Sc%99999999999dd%.*fe%5d", INT_MAX, 1, INT_MIN, "x",
                          2, 1 << 30, 1.0, 3));
  EXPECT_EQ(strOut, L"abcde    3");
  // A huge precision on text is only an upper bound, so "ab" passes whole. A negative star width
  // means left-aligned: -3 prints the 4 and two spaces.
  EXPECT_TRUE(FormatInto(strOut, L"%.*hs|%*d", INT_MAX, "ab", -3, 4));
  EXPECT_EQ(strOut, L"ab|4  ");
}

// After a message far longer than usual the thread's buffers give their memory back, while
// messages of the usual sizes keep reusing the same storage.
TEST(WideFormat, ThreadBuffersGiveBackWhatALongMessageTook) {
  platform::ThreadScratch& scratch = platform::GetThreadScratch();
  CString& strMessage = scratch.strMessage;  // as the engine formats
  ASSERT_TRUE(FormatInto(strMessage, L"%*d", 5000000, 1));
  EXPECT_EQ(strMessage.size(), 5000000u);
  // The message before this had a short format and a long result; this one has a long format as
  // well. The capacities are read only after the short message that follows both.
  const CString strLongFormat = CString(1000000, L'x') + L"%5d";
  ASSERT_TRUE(FormatInto(strMessage, strLongFormat.c_str(), 1));
  ASSERT_TRUE(FormatInto(strMessage, L"<%5d>", 1));
  EXPECT_EQ(strMessage, L"<    1>");
  EXPECT_LE(strMessage.capacity(), platform::kScratchKeepUnits);
  EXPECT_LE(scratch.strFormat.capacity(), platform::kScratchKeepUnits);
  EXPECT_LE(scratch.strGlibcFormat.capacity(), platform::kScratchKeepUnits);

  // Pairs a large usual message with a tiny one, so storage dropped after the tiny one would have
  // to be allocated again in the next round.
  const auto formatUsualSizes = [&] {
    FormatInto(strMessage, L"%*d", static_cast<int>(platform::kScratchTextUnits), 1);
    FormatInto(strMessage, L"<%5d>", 2);
  };
  // The first round lets the storage reach its working size before its address and capacity are
  // noted.
  formatUsualSizes();
  const wchar_t* pStorage = strMessage.data();
  const std::size_t nCapacity = strMessage.capacity();
  for (int i = 0; i < 3; ++i) {
    formatUsualSizes();
    EXPECT_EQ(strMessage.data(), pStorage);
    EXPECT_EQ(strMessage.capacity(), nCapacity);
  }
}

// %s and %S swap between wide and narrow, %hhx becomes %hx, and an unknown conversion leaves only
// its letter, without flags or width.
TEST(WideFormat, TranslationKeepsOneArgumentPerConversion) {
  EXPECT_EQ(TranslateWideFormat(L"%s %S %hs %ws %c %C %I64x %hhx %n %5.2lf %% %-3b %5%"),
            L"%ls %s %s %ls %lc %c %llx %hx %.0ls %5.2f %% b %%");
}

}  // namespace
