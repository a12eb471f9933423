#include "platform/WideFormat.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <climits>
#include <cstdint>
#include <functional>

using platform::Format;
using platform::TranslateWideFormat;

namespace {

struct FormatCase {
  const char* szName;
  std::function<CString()> fnFormat;
  CString strExpected;
};

class WideFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WideFormatTest, FormatsInTheWindowsWideConventions) {
  EXPECT_EQ(GetParam().fnFormat(), GetParam().strExpected);
}

const std::int64_t kBig = 1234567890123;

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
        FormatCase{"StarWidth", [] { return Format(L"%*d|%.*s", 4, 7, 2, L"xyz"); }, L"   7|xy"},
        FormatCase{"PlainIntegers",
                   [] {
                     return Format(L"%d %i %u %x %ld %lu %lx", INT_MIN, -1, 4294967295u, 0xbeefu,
                                   LONG_MIN, ULONG_MAX, 255ul);
                   },
                   L"-2147483648 -1 4294967295 beef -9223372036854775808 18446744073709551615 ff"},
        FormatCase{"PercentPercent", [] { return Format(L"100%%"); }, L"100%"},
        FormatCase{"LonePercentAtEnd", [] { return Format(L"%d%", 1); }, L"1%"},
        FormatCase{"UnknownConversionIsText", [] { return Format(L"%y %d", 3); }, L"%y 3"},
        FormatCase{"PositionalIsText", [] { return Format(L"%1$d"); }, L"%1$d"},
        FormatCase{"NullWideText", [] { return Format(L"%s", static_cast<wchar_t*>(nullptr)); },
                   L"(null)"},
        FormatCase{"NoConversion", [] { return Format(L"plain"); }, L"plain"},
        FormatCase{"FullStopInReals", [] { return Format(L"%.2f", 1.5); }, L"1.50"}),
    CaseName());

TEST(WideFormat, PercentNReadsItsPointerAndWritesNothing) {
  int nTarget = 77;
  EXPECT_EQ(Format(L"a%nb%d", &nTarget, 5), L"ab5");
  EXPECT_EQ(nTarget, 77);
}

TEST(WideFormat, LongTextIsNeverCut) {
  const CString strLong(100000, L'z');
  EXPECT_EQ(Format(L"<%s>", strLong.c_str()), L"<" + strLong + L">");
}

TEST(WideFormat, InvalidNarrowArgumentGivesTheFormatText) {
  EXPECT_EQ(Format(L"bad %S", "\xff\xfe"), L"bad %S");
}

TEST(WideFormat, TranslationKeepsOneArgumentPerConversion) {
  EXPECT_EQ(TranslateWideFormat(L"%s %S %hs %ws %c %C %I64x %n %5.2lf %%"),
            L"%ls %s %s %ls %lc %c %llx %.0ls %5.2f %%");
}

}  // namespace
