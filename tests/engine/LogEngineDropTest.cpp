#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/CaseName.h"

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"

namespace {

struct DropCase {
  const char* szName;
  UINT nPoolSize;
  std::size_t nAccepted;  // messages accepted while the writer is held up (the first included)
};

class DroppedCountTest : public ::testing::TestWithParam<DropCase> {};

// The writer is held up inside the callback on the first message: once every record is in use,
// each further message is refused and counted, from one thread or several at once. Messages
// that the filter leaves out, and those refused once destruction began, are not drops.
TEST_P(DroppedCountTest, CountsEveryMessageRefusedForWantOfARecord) {
  const DropCase& c = GetParam();
  HeldCallback::Reset();
  CLogEngine engine(c.nPoolSize);
  engine.SetCallback(HeldCallback::Callback);
  HeldCallback::Hold();
  engine.Log(LOGLEVEL_INFO, L"m0");
  ASSERT_TRUE(HeldCallback::WaitInside());
  for (std::size_t i = 1; i < c.nAccepted; ++i) engine.Log(LOGLEVEL_INFO, L"m%d", int(i));
  EXPECT_EQ(engine.GetDroppedCount(), 0u);

  engine.Log(LOGLEVEL_INFO, L"refused");
  EXPECT_EQ(engine.GetDroppedCount(), 1u);
  engine.m_nLevelMask = LOGLEVEL_ERROR;
  engine.Log(LOGLEVEL_INFO, L"filtered out");
  EXPECT_EQ(engine.GetDroppedCount(), 1u);
  engine.m_nLevelMask = 0xFFFFFFFFu;

  constexpr int kThreads = 4, kEach = 2500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) engine.Log(LOGLEVEL_INFO, L"refused %d", i);
    });
  }
  for (auto& thread : threads) thread.join();
  const std::uint64_t nDropped = 1 + kThreads * kEach;
  EXPECT_EQ(engine.GetDroppedCount(), nDropped);

  // Accepted again once records are back: the count stays.
  HeldCallback::Release();
  ASSERT_TRUE(HeldCallback::WaitReceived(c.nAccepted));
  engine.Log(LOGLEVEL_INFO, L"again");
  ASSERT_TRUE(HeldCallback::WaitReceived(c.nAccepted + 1));
  EXPECT_EQ(HeldCallback::Texts().back(), L"again");
  EXPECT_EQ(engine.GetDroppedCount(), nDropped);

  CLogEngineTestAccess::StopWriter(engine);
  engine.Log(LOGLEVEL_INFO, L"too late");
  EXPECT_EQ(engine.GetDroppedCount(), nDropped);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DroppedCountTest,
    ::testing::Values(
        // A fixed set of records above the growth limit.
        DropCase{"Pool32768", 32768, 32768},
        // A pool that grows on demand, up to the growth limit.
        DropCase{"Pool3", 3, LOG_RECORD_LIMIT}, DropCase{"Pool0", 0, LOG_RECORD_LIMIT}),
    CaseName());

}  // namespace
