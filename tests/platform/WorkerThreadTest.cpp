/*
 * Checks that a platform::WorkerThread can be waited for with a time limit and that destroying its
 * owner joins it.
 */
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/AutoResetEvent.h"

using namespace std::chrono_literals;

namespace {

TEST(WorkerThread, TimedWaitReportsWhetherTheProcedureEnded) {
  platform::AutoResetEvent release;
  std::atomic<bool> bRan{false};
  auto pThread = platform::WorkerThread::Start([&] {
    release.Wait();
    bRan = true;
  });
  ASSERT_NE(pThread, nullptr);
  // The procedure is still blocked on release, so this wait has to time out.
  EXPECT_FALSE(pThread->WaitFor(20ms));
  release.Set();
  EXPECT_TRUE(pThread->WaitFor(10s));
  EXPECT_TRUE(pThread->HasFinished());
  pThread->Join();
  EXPECT_TRUE(bRan);
}

TEST(WorkerThread, DestructionJoinsARunningThread) {
  std::atomic<bool> bRan{false};
  {
    // bRan outlives this block, so the thread's reference stays valid until the join.
    auto pThread = platform::WorkerThread::Start([&] { bRan = true; });
    ASSERT_NE(pThread, nullptr);
  }
  EXPECT_TRUE(bRan);
}

}  // namespace
