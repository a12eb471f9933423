/*
 * Compares converted line ends with exact results, then sends one message through an engine to see
 * the same form arrive at the callback. A line feed gains a carriage return only when none stands
 * directly before it, so converting a text twice changes nothing more.
 */
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "engine/LogEngine.h"
#include "LogEngineTestAccess.h"

namespace {

struct LineEndCase {
  const char* szName;
  CString strIn;
  CString strOut;
};

class LineEndsTest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEndsTest, EveryLineFeedGetsExactlyOneCarriageReturn) {
  EXPECT_EQ(NormalizeLineEnds(GetParam().strIn), GetParam().strOut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineEndsTest,
    ::testing::Values(LineEndCase{"LoneLf", L"a\nb", L"a\r\nb"},
                      LineEndCase{"CrLfKept", L"a\r\nb", L"a\r\nb"},
                      LineEndCase{"LoneCrKept", L"a\rb", L"a\rb"},
                      LineEndCase{"TwoLf", L"\n\n", L"\r\n\r\n"},
                      LineEndCase{"CrBeforeCrLf", L"\r\r\n", L"\r\r\n"},
                      LineEndCase{"Empty", L"", L""},
                      LineEndCase{"TrailingLf", L"Hi\n", L"Hi\r\n"}),
    CaseName());

TEST(LineEnds, QueuedRecordsCarryTheNormalisedText) {
  HeldCallback::Reset();
  CLogEngine engine(8);
  engine.SetCallback(HeldCallback::Callback);
  // The line feeds come in through the argument, so the conversion has to follow the formatting.
  engine.Log(LOGLEVEL_INFO, L"%s", L"a\nb\r\nc");
  ASSERT_TRUE(HeldCallback::WaitReceived(1));
  EXPECT_EQ(HeldCallback::Texts().at(0), L"a\r\nb\r\nc");
}

}  // namespace
