#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"

namespace {

struct FilterCase {
  const char* szName;
  UINT nMask;
  UINT nLevel;
  bool bAccepted;
};

class LevelFilterTest : public ::testing::TestWithParam<FilterCase> {};

// The case's message is followed by a sentinel that always passes; records keep their order, so
// once the sentinel arrives the case's message has arrived too, or was dropped.
TEST_P(LevelFilterTest, MessagePassesWhenItsLevelSharesABitWithTheMask) {
  HeldCallback::Reset();
  CLogEngine engine(16);
  engine.SetCallback(HeldCallback::Callback);
  engine.m_nLevelMask = GetParam().nMask;
  engine.Log(GetParam().nLevel, L"case");
  engine.m_nLevelMask = 0xFFFFFFFFu;
  engine.Log(LOGLEVEL_NORMAL, L"sentinel");
  ASSERT_TRUE(WaitUntil([] {
    const auto texts = HeldCallback::Texts();
    return !texts.empty() && texts.back() == L"sentinel";
  }));
  const std::vector<CString> expected =
      GetParam().bAccepted ? std::vector<CString>{L"case", L"sentinel"}
                           : std::vector<CString>{L"sentinel"};
  EXPECT_EQ(HeldCallback::Texts(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelFilterTest,
    ::testing::Values(FilterCase{"AllBitsLevelZero", 0xFFFFFFFFu, 0, false},
                      FilterCase{"AllBitsNormal", 0xFFFFFFFFu, LOGLEVEL_NORMAL, true},
                      FilterCase{"AllBitsHighestBit", 0xFFFFFFFFu, 0x80000000u, true},
                      FilterCase{"AllBitsUnnamedBit128", 0xFFFFFFFFu, 128, true},
                      FilterCase{"Mask255DebugF", 255, LOGLEVEL_DEBUGF, false},
                      FilterCase{"Mask255TwoLevels", 255, 3, true},
                      FilterCase{"Mask511DebugF", 511, LOGLEVEL_DEBUGF, true},
                      FilterCase{"Mask7Debug", 7, LOGLEVEL_DEBUG, false},
                      FilterCase{"MaskZero", 0, LOGLEVEL_ERROR, false}),
    CaseName());

TEST(LogEngine, FormatsTheMessageInTheWideConventions) {
  HeldCallback::Reset();
  CLogEngine engine(16);
  engine.SetCallback(HeldCallback::Callback);
  engine.Log(LOGLEVEL_INFO, L"%s=%d", L"x", 5);
  ASSERT_TRUE(HeldCallback::WaitReceived(1));
  EXPECT_EQ(HeldCallback::Texts().at(0), L"x=5");
}

TEST(LogEngine, RecordCarriesTheLevelAsPassedAndTheLocalTime) {
  static LogRecord s_copy;
  static std::atomic<bool> s_bGot{false};
  CLogEngine engine(4);
  engine.SetCallback([](LogRecord* pRecord) {
    s_copy = *pRecord;
    s_bGot = true;
  });
  const std::time_t now = std::time(nullptr);
  std::tm tmNow{};
  localtime_r(&now, &tmNow);
  engine.Log(3, L"two levels");
  ASSERT_TRUE(WaitUntil([] { return s_bGot.load(); }));
  EXPECT_EQ(s_copy.m_nLevel, 3u);
  EXPECT_EQ(s_copy.m_stTime.wYear, tmNow.tm_year + 1900);
  EXPECT_EQ(s_copy.m_stTime.wDay, tmNow.tm_mday);
}

TEST(LogEngine, RecordTakenWhileNoOutputIsOnIsNotReplayedLater) {
  HeldCallback::Reset();
  CLogEngine engine(4);
  engine.Log(LOGLEVEL_INFO, L"unseen");
  ASSERT_TRUE(WaitUntil([&] { return CLogEngineTestAccess::FreeCount(engine) == 4; }));
  engine.SetCallback(HeldCallback::Callback);
  engine.Log(LOGLEVEL_INFO, L"seen");
  ASSERT_TRUE(HeldCallback::WaitReceived(1));
  EXPECT_EQ(HeldCallback::Texts(), std::vector<CString>{L"seen"});
}

TEST(LogEngine, ClearedCallbackStaysSilent) {
  HeldCallback::Reset();
  CLogEngine engine(4);
  engine.SetCallback(HeldCallback::Callback);
  engine.Log(LOGLEVEL_INFO, L"one");
  ASSERT_TRUE(HeldCallback::WaitReceived(1));
  engine.ClearCallback();
  engine.Log(LOGLEVEL_INFO, L"two");
  ASSERT_TRUE(WaitUntil([&] {
    return CLogEngineTestAccess::QueuedCount(engine) == 0 &&
           CLogEngineTestAccess::FreeCount(engine) == 4;
  }));
  EXPECT_EQ(HeldCallback::Texts(), std::vector<CString>{L"one"});
}

// A callback may log: its message is queued behind the current one, never dead-locks.
TEST(LogEngine, CallbackThatLogsIsServedInTurn) {
  static CLogEngine* s_pEngine = nullptr;
  HeldCallback::Reset();
  CLogEngine engine(8);
  s_pEngine = &engine;
  engine.SetCallback([](LogRecord* pRecord) {
    const CString strText = pRecord->m_strLogMsg;
    HeldCallback::Callback(pRecord);
    if (strText == L"outer") s_pEngine->Log(LOGLEVEL_INFO, L"inner");
  });
  engine.Log(LOGLEVEL_INFO, L"outer");
  ASSERT_TRUE(HeldCallback::WaitReceived(2));
  EXPECT_EQ(HeldCallback::Texts(), (std::vector<CString>{L"outer", L"inner"}));
}

}  // namespace
