/*
 * Checks the wide-text helpers: trimming, replacing, and conversion between wide strings and UTF-8
 * in both directions. Bad input is not dropped: each bad unit or byte becomes one U+FFFD, which is
 * ef bf bd in UTF-8. The appending variants are held to the same rule and must keep what the
 * target string already holds.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "tests/support/CaseName.h"

using namespace platform;

namespace {

TEST(Text, TrimRemovesWhiteSpaceAtBothEnds) {
  EXPECT_EQ(Trim(L" \t App \r\n"), L"App");
  EXPECT_EQ(Trim(L"   "), L"");
  EXPECT_EQ(Trim(L"a b"), L"a b");
}

TEST(Text, ReplaceScansLeftToRight) {
  EXPECT_EQ(Replace(L"a\r\nb\r\n", L"\r\n", L"\n"), L"a\nb\n");
  // After the match at index 0 the scan goes on at index 2, where the single "a" left over is too
  // short to match, so it is copied.
  EXPECT_EQ(Replace(L"aaa", L"aa", L"b"), L"ba");
  EXPECT_EQ(Replace(L"abc", L"", L"x"), L"abc");
}

struct Utf8Case {
  const char* szName;
  // Strings that carry their length, not pointers, so that the Nul case can hold a zero unit.
  CString strWide;
  std::string strUtf8;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, EncodesScalarValuesAndReplacesEveryBadUnit) {
  EXPECT_EQ(ToUtf8(GetParam().strWide), GetParam().strUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Test,
    ::testing::Values(
        Utf8Case{"Ascii", L"Hi\r\n", "Hi\r\n"},
        Utf8Case{"TwoBytes", L"\u00e9", "\xc3\xa9"},
        Utf8Case{"Cjk", L"\ud55c\uae00", "\xed\x95\x9c\xea\xb8\x80"},
        Utf8Case{"Emoji", L"\U0001F600", "\xf0\x9f\x98\x80"},
        Utf8Case{"LoneSurrogate", CString{static_cast<wchar_t>(0xD800), L'a'}, "\xef\xbf\xbd" "a"},
        Utf8Case{"TwoBadUnits",
                 CString{static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)},
                 "\xef\xbf\xbd\xef\xbf\xbd"},
        Utf8Case{"Nul", CString(1, L'\0'), std::string(1, '\0')}),
    CaseName());

// A message's text carries its length: a zero byte in it is replaced rather than kept.
TEST(Text, MessageFromUtf8ReplacesANulAsWell) {
  // The explicit length takes in the zero byte, and the split literal keeps "b" out of the hex
  // escape before it.
  const std::string_view strText("a\0\xff" "b\n", 5);
  EXPECT_EQ(MessageFromUtf8(strText), L"a\ufffd\ufffdb\n");
  EXPECT_EQ(FromUtf8(strText), CString(L"a\0\ufffdb\n", 5));
}

TEST(Text, FromUtf8ReplacesEveryStrayByte) {
  EXPECT_EQ(FromUtf8("caf\xc3\xa9"), L"caf\u00e9");
  EXPECT_EQ(FromUtf8("a\xff" "b"), L"a\ufffdb");
  EXPECT_EQ(FromUtf8("\xc3"), L"\ufffd");              // cut short
  EXPECT_EQ(FromUtf8("\xc0\x80"), L"\ufffd\ufffd");    // overlong
  EXPECT_EQ(FromUtf8("\xed\xa0\x80"), L"\ufffd\ufffd\ufffd");  // encoded surrogate
}

// The same bytes as decoding and encoding again would give, after what out held.
TEST(Text, AppendWellFormedUtf8ReplacesAsFromUtf8Does) {
  for (const std::string_view strText :
       {"", "plain", "caf\xc3\xa9 \xf0\x9f\x98\x80", "a\xff" "b", "\xc3", "x\xc0\x80y",
        "\xed\xa0\x80", "\xe2\x82" "a\xe2\x82\xac", "\x80\xbf"}) {
    std::string out = ">";
    AppendWellFormedUtf8(out, strText);
    EXPECT_EQ(out, ">" + ToUtf8(FromUtf8(strText))) << strText;
  }
}

TEST(Text, AppendFromUtf8StopsAfterTheCountOrAtTheNul) {
  CString out = L">";
  // The count is in decoded characters, not bytes: é, t and the replaced \xff make 3 out of four
  // bytes, and the x is left.
  EXPECT_EQ(AppendFromUtf8(out, "\xc3\xa9t\xff" "x", 3), 3u);
  EXPECT_EQ(out, L">\u00e9t\ufffd");
  // Here only the NUL ends the reading; the sequence cut short gives one replacement per byte, so
  // 1 + 2 = 3.
  EXPECT_EQ(AppendFromUtf8(out, "a\xe2\x82", SIZE_MAX), 3u);
  EXPECT_EQ(out, L">\u00e9t\ufffda\ufffd\ufffd");
  // The count ends the reading: these bytes have no NUL after them, and the sanitizer sees any
  // read past them.
  const auto bytes = std::make_unique<char[]>(3);
  std::memcpy(bytes.get(), "\xc3\xa9z", 3);
  out.clear();
  EXPECT_EQ(AppendFromUtf8(out, bytes.get(), 2), 2u);
  EXPECT_EQ(out, L"\u00e9z");
}

}  // namespace
