// Heap allocations per message in steady state, told apart by side: this binary replaces the
// global operator new with one that counts per thread, so the allocations made inside the callers'
// log calls are counted on their threads and the rest of the process (the writer) is the total
// minus theirs. Steady state means after every record of the pool has carried a message at least
// as long as the measured ones: our engine takes a record it never used only when a burst goes
// deeper than any before it, so ours first fills the whole pool at once with its writer held.
// spdlog is measured the same way beside ours.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SpdlogPeer.h"
#include "engine/LogEngine.h"

namespace {

constinit thread_local std::uint64_t t_nAllocs = 0;
constinit std::atomic<std::uint64_t> g_nAllocs{0};

void* CountedAlloc(std::size_t nSize, std::size_t nAlign) {
  ++t_nAllocs;
  g_nAllocs.fetch_add(1, std::memory_order_relaxed);
  if (nSize == 0) nSize = 1;
  if (nAlign <= alignof(std::max_align_t)) return std::malloc(nSize);
  return std::aligned_alloc(nAlign, (nSize + nAlign - 1) / nAlign * nAlign);
}

void* CountedAllocOrThrow(std::size_t nSize, std::size_t nAlign) {
  if (void* p = CountedAlloc(nSize, nAlign)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return CountedAllocOrThrow(n, 0); }
void* operator new[](std::size_t n) { return CountedAllocOrThrow(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
  return CountedAllocOrThrow(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return CountedAllocOrThrow(n, std::size_t(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedAlloc(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedAlloc(n, std::size_t(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace bench;

constexpr int kThreads = 4;
constexpr int kBurst = 8000;                  // messages per burst, all threads together
constexpr int kWarmupBursts = 2 * kPoolSize / kBurst + 1;  // every record used at least twice
constexpr int kMeasuredBursts = 25;           // 200000 measured messages
constexpr int kLongest = 999999;              // the warm-up's numbers: the longest text

struct Sides {
  double dCaller;  // allocations per message inside the log calls
  double dWriter;  // everything else in the process meanwhile, per message
};

// Logs in bursts from kThreads threads, waiting after each burst until the file has every line,
// so that no record pool or queue runs out; flush() makes the logger hand its lines to the file.
template <class LogOne, class Flush>
Sides Measure(const LogOne& logOne, const Flush& flush, LineCounter& counter) {
  std::atomic<int> nBurstsStarted{0};
  std::atomic<int> nThreadsDone{0};
  std::atomic<std::uint64_t> nCallerAllocs{0};
  constexpr int nPerThread = kBurst / kThreads;
  constexpr int nBursts = kWarmupBursts + kMeasuredBursts;

  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int b = 0; b < nBursts; ++b) {
        while (nBurstsStarted.load() <= b) std::this_thread::yield();
        const bool bMeasured = b >= kWarmupBursts;
        const std::uint64_t nBefore = t_nAllocs;
        for (int i = 0; i < nPerThread; ++i) {
          const int nOrder = bMeasured ? (b * kBurst + t * nPerThread + i) % 1000000 : kLongest;
          logOne(nOrder, bMeasured ? 100 + i % 900 : kLongest);
        }
        if (bMeasured) nCallerAllocs += t_nAllocs - nBefore;
        nThreadsDone.fetch_add(1);
      }
    });
  }

  std::uint64_t nTotalBefore = 0;
  std::uint64_t nExpected = counter.Count();  // lines of a warm-up before
  for (int b = 0; b < nBursts; ++b) {
    if (b == kWarmupBursts) nTotalBefore = g_nAllocs.load();
    nBurstsStarted.store(b + 1);
    while (nThreadsDone.load() < (b + 1) * kThreads) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    nExpected += kBurst;
    flush();
    if (!counter.WaitFor(nExpected)) nExpected = counter.Count();
  }
  const std::uint64_t nTotal = g_nAllocs.load() - nTotalBefore;
  threads.clear();
  const double dMessages = double(kBurst) * kMeasuredBursts;
  return {double(nCallerAllocs.load()) / dMessages,
          double(nTotal - nCallerAllocs.load()) / dMessages};
}

// A callback output that holds the writer while the flag is set.
std::atomic<bool> g_bHoldWriter{false};
void HoldingCallback(LogRecord*) {
  while (g_bHoldWriter.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Sides MeasureOurs() {
  ScratchDir dir;
  auto pEngine = std::make_unique<CLogEngine>(kPoolSize);
  OpenBenchLogFile(*pEngine, dir);
  LineCounter counter(dir.FindLogFile());
  CLogEngine& engine = *pEngine;
  // Every record carries the longest text once: the first holds the writer, the others queue.
  g_bHoldWriter = true;
  engine.SetCallback(HoldingCallback);
  for (UINT i = 0; i < kPoolSize; ++i) engine.Log(LOGLEVEL_INFO, kOurFormat, kLongest, kLongest);
  g_bHoldWriter = false;
  counter.WaitFor(kPoolSize);
  engine.SetCallback(nullptr);
  return Measure(
      [&engine](int nOrder, int nUnits) {
        engine.Log(LOGLEVEL_INFO, kOurFormat, nOrder, nUnits);
      },
      [] {}, counter);
}

Sides MeasurePeer() {
  ScratchDir dir;
  const std::string strPath = dir.File("peer.log");
  SpdlogPeer peer(strPath, kPoolSize);
  LineCounter counter(strPath);
  return Measure([&peer](int nOrder, int nUnits) { peer.Log(nOrder, nUnits); },
                 [&peer] { peer.Flush(); }, counter);
}

}  // namespace

int main() {
  const Sides ours = MeasureOurs();
  const Sides peer = MeasurePeer();
  std::printf(
      "allocations_per_message: ours caller %.4f writer %.4f | spdlog caller %.4f writer %.4f | "
      "goal ours caller==0 %s\n",
      ours.dCaller, ours.dWriter, peer.dCaller, peer.dWriter, Verdict(ours.dCaller == 0));
  return 0;
}
