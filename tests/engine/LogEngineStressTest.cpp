#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cwchar>
#include <thread>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"

namespace {

constexpr int kThreads = 8;
constexpr long kPerThread = 100000;
constexpr long kInFlightPerThread = 2048;  // 8 x 2048 stays well inside the pool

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

TEST(EngineStress, EightThreadsLoseNothingAndKeepTheirOrder) {
  for (int t = 0; t < kThreads; ++t) g_nDelivered[t] = 0, g_nNextExpected[t] = 0;
  CLogEngine engine(32768);
  engine.SetCallback(CheckSequence);

  std::atomic<int> nReady{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++nReady;
      while (nReady.load() < kThreads) std::this_thread::yield();  // start together
      for (long n = 0; n < kPerThread; ++n) {
        // Never more than a bounded number in flight, so the pool is never exhausted.
        while (n - g_nDelivered[t].load(std::memory_order_acquire) >= kInFlightPerThread)
          std::this_thread::yield();
        engine.Log(LOGLEVEL_DEBUG, L"t%d n%ld", t, n);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(WaitUntil(
      [] {
        long nTotal = 0;
        for (const auto& n : g_nDelivered) nTotal += n.load();
        return nTotal == kThreads * kPerThread || g_nOutOfOrder.load() > 0;
      },
      std::chrono::seconds(120)));
  EXPECT_EQ(g_nOutOfOrder.load(), 0);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(g_nNextExpected[t], kPerThread) << "thread " << t;
}

}  // namespace
