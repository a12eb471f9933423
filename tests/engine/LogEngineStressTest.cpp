#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cwchar>
#include <random>
#include <thread>

#include "tests/support/CaseName.h"

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "platform/CpuRelax.h"

namespace {

constexpr int kThreads = 8;

std::array<std::atomic<long>, kThreads> g_nDelivered;
std::array<long, kThreads> g_nNextExpected;  // writer thread only
std::atomic<long> g_nOutOfOrder{0};

// "t<thread> n<number>": each thread's numbers must arrive 0, 1, 2, ... without a gap.
void CheckSequence(LogRecord* pRecord) {
  const wchar_t* szText = pRecord->m_strLogMsg.c_str();
  wchar_t* pEnd = nullptr;
  const long nThread = std::wcstol(szText + 1, &pEnd, 10);
  const long nNumber = std::wcstol(pEnd + 2, nullptr, 10);
  if (nThread < 0 || nThread >= kThreads || nNumber != g_nNextExpected[nThread]) {
    ++g_nOutOfOrder;
    return;
  }
  ++g_nNextExpected[nThread];
  g_nDelivered[nThread].fetch_add(1, std::memory_order_release);
}

struct StressCase {
  const char* szName;
  UINT nPoolSize;
  long nPerThread;
  // Messages a thread may have on their way at once: all threads together stay inside the
  // records the engine may have, so that nothing is dropped.
  long nInFlightPerThread;
};

class EngineStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(EngineStress, EightThreadsLoseNothingAndKeepTheirOrder) {
  const StressCase& c = GetParam();
  for (int t = 0; t < kThreads; ++t) g_nDelivered[t] = 0, g_nNextExpected[t] = 0;
  g_nOutOfOrder = 0;
  CLogEngine engine(c.nPoolSize);
  engine.SetCallback(CheckSequence);

  std::atomic<int> nReady{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++nReady;
      while (nReady.load() < kThreads) std::this_thread::yield();  // start together
      for (long n = 0; n < c.nPerThread; ++n) {
        while (n - g_nDelivered[t].load(std::memory_order_acquire) >= c.nInFlightPerThread)
          std::this_thread::yield();
        engine.Log(LOGLEVEL_DEBUG, L"t%d n%ld", t, n);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(WaitUntil(
      [&] {
        long nTotal = 0;
        for (const auto& n : g_nDelivered) nTotal += n.load();
        return nTotal == kThreads * c.nPerThread || g_nOutOfOrder.load() > 0;
      },
      std::chrono::seconds(120)));
  EXPECT_EQ(g_nOutOfOrder.load(), 0);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(g_nNextExpected[t], c.nPerThread) << "thread " << t;
  // Once idle, every record there is sits in the free pool, and callers racing to make records
  // never made more than the limit.
  ASSERT_TRUE(WaitUntil([&] {
    return CLogEngineTestAccess::FreeCount(engine) == CLogEngineTestAccess::RecordCount(engine);
  })) << "free " << CLogEngineTestAccess::FreeCount(engine) << ", in existence "
      << CLogEngineTestAccess::RecordCount(engine);
  EXPECT_LE(CLogEngineTestAccess::RecordCount(engine), std::max<UINT>(c.nPoolSize, LOG_RECORD_LIMIT));
}

INSTANTIATE_TEST_SUITE_P(
    Pools, EngineStress,
    ::testing::Values(
        // Records made once: 8 x 2048 in flight stay well inside the pool.
        StressCase{"Fixed32768", 32768, 200000, 2048},
        // Records made on demand by racing callers, up to the limit, and destroyed on return
        // while the pool holds more than its size.
        StressCase{"Growing0", 0, 50000, 500}),
    CaseName());

std::atomic<long> g_nBurstDelivered{0};

void CountBurstDelivery(LogRecord*) { g_nBurstDelivered.fetch_add(1, std::memory_order_relaxed); }

// Short bursts from several threads, each after the writer has delivered the one before and is
// on its way to sleep: the callers of the next burst race its last look at the queue, each after
// a random delay, so that every point of that path meets a publishing caller. The writer waits
// for nothing but a caller's wake, so a wake-up that is lost leaves the burst undelivered.
TEST(EngineWakeUp, EveryBurstAfterAnIdleGapIsDelivered) {
  constexpr int kBurstThreads = 4;
  constexpr int kRounds = 2000;
  g_nBurstDelivered = 0;
  CLogEngine engine(256);
  engine.SetCallback(CountBurstDelivery);

  std::atomic<int> nRound{-1};
  std::atomic<bool> bStop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kBurstThreads; ++t) {
    threads.emplace_back([&, t] {
      std::minstd_rand rng(77u + unsigned(t));
      for (int nSeen = -1;;) {
        int nNow;
        while ((nNow = nRound.load(std::memory_order_acquire)) == nSeen && !bStop.load())
          std::this_thread::yield();
        if (bStop.load()) return;
        nSeen = nNow;
        for (unsigned i = rng() % 2048; i > 0; --i) platform::CpuRelax();
        for (int m = 0; m <= (nNow + t) % 3; ++m) engine.Log(LOGLEVEL_INFO, L"r%d t%d", nNow, t);
      }
    });
  }
  long nExpected = 0;
  int nStuckRound = -1;
  for (int r = 0; r < kRounds && nStuckRound < 0; ++r) {
    for (int t = 0; t < kBurstThreads; ++t) nExpected += (r + t) % 3 + 1;
    nRound.store(r, std::memory_order_release);
    if (!WaitUntil([&] { return g_nBurstDelivered.load() == nExpected; },
                   std::chrono::seconds(10))) {
      nStuckRound = r;
    }
  }
  bStop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(nStuckRound, -1) << g_nBurstDelivered.load() << " of " << nExpected << " delivered";
}

}  // namespace
