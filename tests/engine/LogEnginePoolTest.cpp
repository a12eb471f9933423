#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "platform/WideFormat.h"

namespace {

struct PoolCase {
  const char* szName;
  UINT nPoolSize;
  std::size_t nAccepted;   // messages accepted while the writer is held up (the first included)
  std::size_t nFreeAfter;  // records in the free pool once everything came back
};

class RecordPoolTest : public ::testing::TestWithParam<PoolCase> {};

// The writer is held up inside the callback on the first message; every further message needs a
// record of its own until none is left, and the next one is dropped.
TEST_P(RecordPoolTest, HeldUpWriterAcceptsUntilNoRecordIsLeft) {
  const PoolCase& c = GetParam();
  HeldCallback::Reset();
  CLogEngine engine(c.nPoolSize);
  EXPECT_EQ(CLogEngineTestAccess::RecordCount(engine), c.nPoolSize);
  engine.SetCallback(HeldCallback::Callback);

  HeldCallback::Hold();
  engine.Log(LOGLEVEL_INFO, L"m%d", 0);
  ASSERT_TRUE(HeldCallback::WaitInside());
  for (std::size_t i = 1; i <= c.nAccepted; ++i) engine.Log(LOGLEVEL_INFO, L"m%d", int(i));
  EXPECT_EQ(CLogEngineTestAccess::QueuedCount(engine), c.nAccepted - 1);
  HeldCallback::Release();

  ASSERT_TRUE(HeldCallback::WaitReceived(c.nAccepted));
  const auto texts = HeldCallback::Texts();
  ASSERT_EQ(texts.size(), c.nAccepted);
  EXPECT_EQ(texts.back(), platform::Format(L"m%d", int(c.nAccepted - 1)));

  // Once records are back, the next message is accepted again.
  engine.Log(LOGLEVEL_INFO, L"again");
  ASSERT_TRUE(HeldCallback::WaitReceived(c.nAccepted + 1));
  EXPECT_EQ(HeldCallback::Texts().back(), L"again");
  ASSERT_TRUE(WaitUntil([&] { return CLogEngineTestAccess::QueuedCount(engine) == 0; }));
  ASSERT_TRUE(WaitUntil([&] {
    return CLogEngineTestAccess::FreeCount(engine) == c.nFreeAfter &&
           CLogEngineTestAccess::RecordCount(engine) == c.nFreeAfter;
  })) << "free " << CLogEngineTestAccess::FreeCount(engine) << ", in existence "
      << CLogEngineTestAccess::RecordCount(engine);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RecordPoolTest,
    ::testing::Values(
        // A fixed set of records above the growth limit: none is created or destroyed.
        PoolCase{"Pool32768", 32768, 32768, 32768},
        // Growth on demand up to 5000 records; the free pool keeps one more than its size.
        PoolCase{"Pool3", 3, LOG_RECORD_LIMIT, 4},
        PoolCase{"Pool0", 0, LOG_RECORD_LIMIT, 1}),
    CaseName());

TEST(RecordPool, FreePoolOfThreeKeepsFourRecords) {
  HeldCallback::Reset();
  CLogEngine engine(3);
  engine.SetCallback(HeldCallback::Callback);
  HeldCallback::Hold();
  engine.Log(LOGLEVEL_INFO, L"0");
  ASSERT_TRUE(HeldCallback::WaitInside());
  for (int i = 1; i < 4; ++i) engine.Log(LOGLEVEL_INFO, L"%d", i);
  EXPECT_EQ(CLogEngineTestAccess::RecordCount(engine), 4u);
  HeldCallback::Release();
  ASSERT_TRUE(HeldCallback::WaitReceived(4));
  ASSERT_TRUE(WaitUntil([&] { return CLogEngineTestAccess::FreeCount(engine) == 4; }));
  EXPECT_EQ(CLogEngineTestAccess::RecordCount(engine), 4u);
}

TEST(RecordPool, RecordsAreReusedInTurnAndRefilled) {
  // Two records: a long text must not leak into a later, shorter one.
  HeldCallback::Reset();
  CLogEngine engine(2);
  engine.SetCallback(HeldCallback::Callback);
  const CString strLong(300, L'L');
  engine.Log(LOGLEVEL_INFO, L"%s", strLong.c_str());
  engine.Log(LOGLEVEL_INFO, L"s1");
  engine.Log(LOGLEVEL_INFO, L"s2");
  ASSERT_TRUE(HeldCallback::WaitReceived(3));
  EXPECT_EQ(HeldCallback::Texts(), (std::vector<CString>{strLong, L"s1", L"s2"}));
}

// Records never used are taken only when every record that came back is in use: messages logged
// one at a time keep reusing one record, and the others' memory is never touched. A burst then
// takes them in turn, and the pool grows only once all of them are in use.
TEST(RecordPool, RecordsInUseFollowTheMessagesInFlight) {
  HeldCallback::Reset();
  CLogEngine engine(64);
  engine.SetCallback(HeldCallback::Callback);
  for (int i = 0; i < 200; ++i) {
    engine.Log(LOGLEVEL_INFO, L"one %d", i);
    ASSERT_TRUE(HeldCallback::WaitReceived(std::size_t(i) + 1));
    ASSERT_TRUE(CLogEngineTestAccess::WaitIdle(engine, 64));
  }
  EXPECT_EQ(CLogEngineTestAccess::TakenCount(engine), 1u);

  HeldCallback::Hold();
  for (int i = 0; i < 65; ++i) engine.Log(LOGLEVEL_INFO, L"burst %d", i);
  EXPECT_EQ(CLogEngineTestAccess::TakenCount(engine), 64u);
  EXPECT_EQ(CLogEngineTestAccess::RecordCount(engine), 65u);
  HeldCallback::Release();
  ASSERT_TRUE(HeldCallback::WaitReceived(200 + 65));
  const std::vector<CString> texts = HeldCallback::Texts();
  EXPECT_EQ(texts[200], L"burst 0");
  EXPECT_EQ(texts.back(), L"burst 64");
}

// Each callback notes how many records were free as it ran: a record is back in the pool before
// the writer serves the next one, so record i finds the i records before it returned.
CLogEngine* g_pCountingEngine = nullptr;
std::vector<std::size_t> g_nFreeSeen;

void NoteFreeRecords(LogRecord* pRecord) {
  HeldCallback::Callback(pRecord);  // the first waits here until every message was logged
  g_nFreeSeen.push_back(CLogEngineTestAccess::FreeCount(*g_pCountingEngine));
}

TEST(RecordPool, EachDeliveredRecordReturnsBeforeTheNextIsServed) {
  HeldCallback::Reset();
  g_nFreeSeen.clear();
  CLogEngine engine(8);
  g_pCountingEngine = &engine;
  engine.SetCallback(NoteFreeRecords);
  HeldCallback::Hold();
  for (int i = 0; i < 8; ++i) engine.Log(LOGLEVEL_INFO, L"%d", i);
  ASSERT_TRUE(HeldCallback::WaitInside());
  HeldCallback::Release();
  ASSERT_TRUE(HeldCallback::WaitReceived(8));
  engine.ClearCallback();
  EXPECT_EQ(g_nFreeSeen, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// A record that carried a long text gives its storage back when it returns to the pool, and the
// record is used as before.
TEST(RecordPool, LongTextStorageIsGivenBackOnReturn) {
  HeldCallback::Reset();
  CLogEngine engine(4);
  engine.SetCallback(HeldCallback::Callback);
  const CString strLong(40000, L'L');
  for (int i = 0; i < 4; ++i) engine.Log(LOGLEVEL_INFO, L"%s", strLong.c_str());
  ASSERT_TRUE(HeldCallback::WaitReceived(4));
  ASSERT_TRUE(CLogEngineTestAccess::WaitIdle(engine, 4));
  EXPECT_LE(CLogEngineTestAccess::LargestFreeTextCapacity(engine), LOG_RECORD_KEEP_CHARS);

  engine.Log(LOGLEVEL_INFO, L"short");
  ASSERT_TRUE(HeldCallback::WaitReceived(5));
  EXPECT_EQ(HeldCallback::Texts().back(), L"short");
}

}  // namespace
