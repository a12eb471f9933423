#include "platform/AutoResetEvent.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(AutoResetEvent, SignalWithoutWaiterStaysUntilOneWaitConsumesIt) {
  platform::AutoResetEvent event;
  EXPECT_FALSE(event.WaitFor(0ms));
  event.Set();
  event.Set();  // a second set of a signalled event adds nothing
  EXPECT_TRUE(event.WaitFor(0ms));
  EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(AutoResetEvent, SetWakesAWaiterOnAnotherThread) {
  platform::AutoResetEvent event;
  std::thread waiter([&] { event.Wait(); });
  event.Set();
  waiter.join();
  EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(AutoResetEvent, TimedWaitWithoutSignalRunsOut) {
  platform::AutoResetEvent event;
  EXPECT_FALSE(event.WaitFor(30ms));
  EXPECT_FALSE(event.WaitFor(-5ms));
  event.Set();
  EXPECT_TRUE(event.WaitFor(10s));
}

// A limit too far off to add to the clock waits as long as it takes.
TEST(AutoResetEvent, TimedWaitWithTheLargestLimitWaitsForTheSignal) {
  platform::AutoResetEvent event;
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    event.Set();
  });
  EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds::max()));
  setter.join();
}

// Each signal releases one of many waiters, and none is lost: the setter sets again only once the
// signal was consumed. Plain data written before each Set is seen by the waiter it releases.
TEST(AutoResetEvent, EachSignalReleasesExactlyOneOfManyWaiters) {
  constexpr int kWaiters = 4, kRounds = 2000;
  platform::AutoResetEvent event;
  std::atomic<int> nConsumed{0}, nEnded{0};
  std::atomic<bool> bDone{false};
  int nPayload = 0;  // written by the setter, read by the waiter released: ordered by the event
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      for (;;) {
        event.Wait();
        if (bDone.load()) break;
        EXPECT_EQ(nPayload, nConsumed.load() + 1);
        nConsumed.fetch_add(1);
      }
      nEnded.fetch_add(1);
    });
  }
  int nLost = 0;  // the first round whose signal nobody took
  for (int nRound = 1; nRound <= kRounds && nLost == 0; ++nRound) {
    nPayload = nRound;
    event.Set();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (nConsumed.load() < nRound && nLost == 0) {
      if (std::chrono::steady_clock::now() > deadline) nLost = nRound;
      std::this_thread::yield();
    }
  }
  bDone = true;
  while (nEnded.load() < kWaiters) {
    event.Set();
    std::this_thread::yield();
  }
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(nLost, 0);
  EXPECT_EQ(nConsumed.load(), kRounds);
}

platform::AutoResetEvent* g_pSignalEvent = nullptr;

void SetFromHandler(int) {
  const int nSaved = errno;
  errno = 0;
  g_pSignalEvent->Set();
  // Set keeps errno as it found it, as a handler must.
  if (errno != 0) std::abort();
  errno = nSaved;
}

// A signal handler may set the event, also one that interrupts the very thread waiting for it.
TEST(AutoResetEvent, SetFromASignalHandlerWakesTheWaitingThread) {
  platform::AutoResetEvent event;
  g_pSignalEvent = &event;
  struct sigaction action {}, previous{};
  action.sa_handler = SetFromHandler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  std::atomic<bool> bWaiting{false};
  std::thread waiter([&] {
    bWaiting = true;
    event.Wait();
  });
  while (!bWaiting) std::this_thread::yield();
  ::pthread_kill(waiter.native_handle(), SIGUSR1);
  waiter.join();
  EXPECT_FALSE(event.WaitFor(0ms));
  ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
