#include "platform/Utf8Message.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/FmtBridge.h"
#include "platform/ThreadScratch.h"
#include "platform/WideFormat.h"
#include "tests/support/CaseName.h"

using platform::Utf8Message;

namespace {

struct WideCase {
  const char* szName;
  std::string strUtf8;
  CString strWide;
};

class Utf8MessageWideTest : public ::testing::TestWithParam<WideCase> {};

// The text handed over as it stands, through a writer.
void WriteText(std::string& strOut, const void* pText) {
  strOut = *static_cast<const std::string*>(pText);
}

TEST_P(Utf8MessageWideTest, DecodesEveryByteAndLosesNothingAfterABadOne) {
  Utf8Message message;
  message.Write(&WriteText, &GetParam().strUtf8);
  EXPECT_EQ(message.Text(), GetParam().strUtf8);
  EXPECT_EQ(message.Wide(), GetParam().strWide);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8MessageWideTest,
    ::testing::Values(
        WideCase{"Ascii", "a\r\nb", L"a\r\nb"},
        WideCase{"NonAscii", "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x99\x82",
                 L"Gr\u00fc\u00dfe \u6771\u4eac \U0001F642"},
        WideCase{"StrayBytes", "a\xff\xfe" "b", L"a\ufffd\ufffdb"},
        WideCase{"CutSequenceInTheMiddle", "x\xe6\x9d" "y", L"x\ufffd\ufffdy"},
        WideCase{"CutSequenceAtTheEnd", "x\xf0\x9f\x99", L"x\ufffd\ufffd\ufffd"},
        WideCase{"Overlong", "\xc0\xaf" "z", L"\ufffd\ufffdz"},
        WideCase{"EncodedSurrogate", "\xed\xa0\x80!", L"\ufffd\ufffd\ufffd!"},
        // The text carries its length: a zero byte ends nothing.
        WideCase{"NulIsOneReplacement", std::string("a\0b\n", 4), L"a\ufffdb\n"},
        WideCase{"Empty", "", L""}),
    CaseName());

// A message made while another one is being written (as by a formatter that logs) has storage of
// its own: neither sees the other's text, and the thread's storage is free again afterwards.
struct Nesting {
  std::string strInnerText;
  CString strInnerWide;
};

void WriteWhileNesting(std::string& strOut, const void* pContext) {
  strOut = "outer ";
  auto* pNesting = static_cast<Nesting*>(const_cast<void*>(pContext));
  Utf8Message inner;
  const std::string strInner = "inner \xc3\xa9";
  inner.Write(&WriteText, &strInner);
  pNesting->strInnerText = inner.Text();
  pNesting->strInnerWide = inner.Wide();
  strOut += "text";
}

TEST(Utf8Message, MessageMadeWhileAnotherIsWrittenHasStorageOfItsOwn) {
  Nesting nesting;
  {
    Utf8Message outer;
    outer.Write(&WriteWhileNesting, &nesting);
    EXPECT_EQ(outer.Text(), "outer text");
    EXPECT_EQ(outer.Wide(), L"outer text");
    EXPECT_EQ(&outer.Text(), &platform::GetThreadScratch().strUtf8);
  }
  EXPECT_EQ(nesting.strInnerText, "inner \xc3\xa9");
  EXPECT_EQ(nesting.strInnerWide, L"inner \u00e9");
  EXPECT_FALSE(platform::GetThreadScratch().bUtf8Taken);
  Utf8Message next;
  EXPECT_EQ(&next.Text(), &platform::GetThreadScratch().strUtf8);
}

// What Print has written: the {fmt} call of the format and arguments, into strOut or a message.
template <typename... Args>
void WriteFmt(std::string& strOut, fmt::format_string<Args...> format, Args&&... args) {
  const auto store = fmt::make_format_args(args...);
  const platform::FmtCall call{format, store};
  platform::WriteFmtCall(strOut, &call);
}

template <typename... Args>
void PrintInto(Utf8Message& message, fmt::format_string<Args...> format, Args&&... args) {
  const auto store = fmt::make_format_args(args...);
  const platform::FmtCall call{format, store};
  message.Write(&platform::WriteFmtCall, &call);
}

// A {fmt} result past the limit keeps its first whole characters, and is cut as it is made: its
// storage never grows past the limit, whatever the arguments would make.
TEST(FmtBridge, ResultPastTheLimitIsCutAsItIsMade) {
  constexpr std::size_t kLimit = platform::kMaxFormattedUnits;
  std::string strOut;
  // The limit falls between the two bytes of the "\u00e9".
  WriteFmt(strOut, "{:a>{}}\xc3\xa9z\n", "", kLimit - 1);
  EXPECT_EQ(strOut.size(), kLimit - 1);
  EXPECT_EQ(strOut.find_first_not_of('a'), std::string::npos);
  EXPECT_LE(strOut.capacity(), kLimit);
}

// After a long message the thread's storage goes back to its kept size at the next short one.
TEST(Utf8Message, LongFmtMessageGivesTheThreadStorageBack) {
  using platform::kScratchKeepUnits;
  {
    Utf8Message message;
    PrintInto(message, "{:a>{}}|", "", 2 * kScratchKeepUnits);
    EXPECT_EQ(message.Wide().size(), 2 * kScratchKeepUnits + 1);
  }
  {
    Utf8Message message;
    PrintInto(message, "{}|", "short");
    EXPECT_EQ(message.Wide(), L"short|");
  }
  const platform::ThreadScratch& scratch = platform::GetThreadScratch();
  EXPECT_LE(scratch.strUtf8.capacity(), kScratchKeepUnits);
  EXPECT_LE(scratch.strUtf8Wide.capacity(), kScratchKeepUnits);
}

}  // namespace
