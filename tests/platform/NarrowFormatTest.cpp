#include "platform/NarrowFormat.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>

#include "platform/WideFormat.h"
#include "tests/support/CaseName.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TempDir.h"

using platform::FormatUtf8;
using platform::FormatUtf8V;

namespace {

constexpr const char* kGreeting = "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x99\x82";
constexpr const wchar_t* kWideGreeting = L"Gr\u00fc\u00dfe \u6771\u4eac \U0001F642";

struct FormatCase {
  const char* szName;
  std::function<std::string()> fnFormat;
  std::string strExpected;
};

class NarrowFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NarrowFormatTest, FormatsAsCsPrintfInUtf8) {
  EXPECT_EQ(GetParam().fnFormat(), GetParam().strExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NarrowFormatTest,
    ::testing::Values(
        FormatCase{"NoConversion", [] { return FormatUtf8("plain"); }, "plain"},
        FormatCase{"TextAndNumber", [] { return FormatUtf8("%s=%d", "x", 5); }, "x=5"},
        FormatCase{"PercentPercent", [] { return FormatUtf8("100%%"); }, "100%"},
        FormatCase{"Utf8Text", [] { return FormatUtf8("<%s>", kGreeting); },
                   std::string("<") + kGreeting + ">"},
        // Whatever the process locale (the tests run in "C"), wide arguments come out as UTF-8.
        FormatCase{"WideText", [] { return FormatUtf8("<%ls>", kWideGreeting); },
                   std::string("<") + kGreeting + ">"},
        FormatCase{"WideCharacter", [] { return FormatUtf8("%lc", static_cast<wint_t>(L'\u00e9')); },
                   "\xc3\xa9"},
        FormatCase{"NotUtf8IsCopiedAsItIs", [] { return FormatUtf8("%s", "a\xff" "b"); },
                   "a\xff" "b"},
        // C counts the precision in bytes, and so may cut a character.
        FormatCase{"PrecisionCountsBytes", [] { return FormatUtf8("%.3s|", kGreeting); },
                   "Gr\xc3|"},
        FormatCase{"FlagsWidthPrecision",
                   [] { return FormatUtf8("%-5d|%05.1f|%+d|%x|%hhd", 3, 2.25, 4, 255, 0x1FF); },
                   "3    |002.2|+4|ff|-1"},
        FormatCase{"NulCharacterStays", [] { return FormatUtf8("a%cb", '\0'); },
                   std::string("a\0b", 3)},
        FormatCase{"NullFormat", [] { return FormatUtf8(nullptr); }, ""}),
    CaseName());

// FormatUtf8V through a "..." of this test.
bool FormatInto(std::string& strOut, const char* szFormat, ...) QUORINLOG_PRINTF(2, 3);
bool FormatInto(std::string& strOut, const char* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  const bool bOk = FormatUtf8V(strOut, szFormat, args);
  va_end(args);
  return bOk;
}

// A result longer than the storage the buffer had is formatted again into storage of its size,
// also when it misses by one byte; the storage that a longer text grew stays for the next.
TEST(NarrowFormat, ResultLongerThanTheBufferIsFormattedAgainWhole) {
  std::string strOut;
  strOut.reserve(100);
  const std::size_t nRoom = strOut.capacity();
  for (const std::size_t nWidth : {nRoom - 1, nRoom, nRoom + 1, 5 * nRoom, std::size_t{300000}}) {
    EXPECT_TRUE(FormatInto(strOut, "%*d|", static_cast<int>(nWidth), 7));
    // Built by hand rather than with the formatter under test.
    EXPECT_EQ(strOut, std::string(nWidth - 1, ' ') + "7|") << nWidth;
  }
  EXPECT_GE(strOut.capacity(), std::size_t{300001});
}

TEST(NarrowFormat, ReplacesWhatTheBufferHeld) {
  std::string strOut = "old text that is longer";
  EXPECT_TRUE(FormatInto(strOut, "%s", "new"));
  EXPECT_EQ(strOut, "new");
  EXPECT_TRUE(FormatInto(strOut, "plain"));
  EXPECT_EQ(strOut, "plain");
}

TEST(NarrowFormat, ResultPastTheLimitKeepsItsFirstWholeCharacters) {
  constexpr std::size_t kLimit = platform::kMaxFormattedUnits;
  // The limit falls between the two bytes of the "é".
  const std::string strText(kLimit - 1, 'a');
  std::string strOut;
  EXPECT_FALSE(FormatInto(strOut, "%s\xc3\xa9z", strText.c_str()));
  EXPECT_EQ(strOut.size(), kLimit - 1);
  EXPECT_EQ(strOut.find_first_not_of('a'), std::string::npos);
}

// Storage that a longer message of another form left behind is no room past the limit.
TEST(NarrowFormat, StorageBeyondTheLimitDoesNotLiftIt) {
  constexpr std::size_t kLimit = platform::kMaxFormattedUnits;
  std::string strOut;
  strOut.reserve(kLimit + 1024);
  EXPECT_FALSE(FormatInto(strOut, "%*d|", static_cast<int>(kLimit + 10), 7));
  EXPECT_EQ(strOut.size(), kLimit);
}

// glibc cannot write a wide argument that is no Unicode text: the format shows as it stands
// rather than nothing.
TEST(NarrowFormat, WideArgumentThatIsNoTextShowsTheFormat) {
  const wchar_t szSurrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'\0'};
  std::string strOut;
  EXPECT_FALSE(FormatInto(strOut, "x=%d %ls!", 5, szSurrogate));
  EXPECT_EQ(strOut, "x=%d %ls!");
}

TEST(NarrowFormat, NumbersUseTheFullStopUnderACommaLocale) {
  // Made before LOCPATH may be set: glibc's newlocale leaks its copy of LOCPATH.
  ASSERT_EQ(FormatUtf8("%.1f", 0.5), "0.5");
  TempDir dir;
  CommaLocale locale(dir.Path().string());
  if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had";
  EXPECT_EQ(FormatUtf8("%.2f|%g|%ls", 2.5, 0.25, kWideGreeting),
            std::string("2.50|0.25|") + kGreeting);
}

}  // namespace
