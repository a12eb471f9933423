// Caller cost of one log call with the file output on, ours against spdlog's asynchronous logger:
// median, p99 and p99.9 nanoseconds per call for 1 and 4 threads. Calls come in bursts of 10000
// with a pause after each that lets the writer drain, so that no record pool or queue runs out;
// our bursts and spdlog's alternate, so that both see the same machine at the same moment.
#include <barrier>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SpdlogPeer.h"
#include "engine/LogEngine.h"

namespace {

using namespace bench;

constexpr int kBurst = 10000;  // calls per burst, all threads together
// Rounds that warm up and are not counted: every record of our pool and every slot of spdlog's
// queue has carried a message at least twice, so both are measured in steady state.
constexpr int kWarmupRounds = 2 * int(kPoolSize) / kBurst + 1;
constexpr int kRounds = kWarmupRounds + 50;

// One logger under measurement: its calls' ticks per thread, and the lines its file must hold.
struct Subject {
  LineCounter& counter;
  std::vector<std::vector<std::uint64_t>> samples;
  std::uint64_t nExpected = 0;
  std::uint64_t nMissing = 0;  // lines that never reached the file: a pool or queue ran out

  Subject(LineCounter& lineCounter, int nThreads, int nPerThread)
      : counter(lineCounter), samples(nThreads) {
    for (auto& perThread : samples) {
      perThread.reserve(std::size_t(nPerThread) * (kRounds - kWarmupRounds));
    }
  }

  // Waits until the file holds every line logged so far.
  void WaitDrained(std::uint64_t nLogged) {
    nExpected += nLogged;
    if (!counter.WaitFor(nExpected)) {
      nMissing += nExpected - counter.Count();
      nExpected = counter.Count();
    }
  }

  Percentiles Result() {
    std::vector<std::uint64_t> all;
    for (const auto& perThread : samples) all.insert(all.end(), perThread.begin(), perThread.end());
    return PercentilesNs(all);
  }
};

template <class LogOne>
void TimedBurst(const LogOne& logOne, int nRound, int nThread, int nPerThread,
                std::vector<std::uint64_t>& samples) {
  for (int i = 0; i < nPerThread; ++i) {
    // Six digits always: a message that grows after the warm-up makes every record grow its
    // text once more, which is not the steady state measured here.
    const int nOrder = 100000 + (nRound * kBurst + nThread * nPerThread + i) % 900000;
    const std::uint64_t t0 = Ticks();
    logOne(nOrder, 100 + i % 900);
    const std::uint64_t t1 = Ticks();
    if (nRound >= kWarmupRounds) samples.push_back(t1 - t0);
  }
}

void Report(int nThreads, double dTimerNs) {
  const int nPerThread = kBurst / nThreads;
  ScratchDir dir;
  CLogEngine engine(kPoolSize);
  OpenBenchLogFile(engine, dir);
  LineCounter ourCounter(dir.FindLogFile());
  const std::string strPeerPath = dir.File("peer.log");
  SpdlogPeer peer(strPeerPath, kPoolSize);
  LineCounter peerCounter(strPeerPath);
  Subject ours(ourCounter, nThreads, nPerThread);
  Subject theirs(peerCounter, nThreads, nPerThread);

  const auto logOurs = [&engine](int nOrder, int nUnits) {
    engine.Log(LOGLEVEL_INFO, kOurFormat, nOrder, nUnits);
  };
  const auto logTheirs = [&peer](int nOrder, int nUnits) { peer.Log(nOrder, nUnits); };

  // Each burst: all threads start together, then the main thread waits for the writer to drain
  // while the callers wait; then it pauses 2 ms so that the writer goes back to sleep.
  std::barrier sync(nThreads + 1);
  std::vector<std::jthread> threads;
  for (int t = 0; t < nThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        sync.arrive_and_wait();
        TimedBurst(logOurs, r, t, nPerThread, ours.samples[t]);
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        TimedBurst(logTheirs, r, t, nPerThread, theirs.samples[t]);
        sync.arrive_and_wait();
        sync.arrive_and_wait();
      }
    });
  }
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  for (int r = 0; r < kRounds; ++r) {
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    ours.WaitDrained(std::uint64_t(nPerThread) * nThreads);
    pause();
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    peer.Flush();  // its sink buffers lines in user space
    theirs.WaitDrained(std::uint64_t(nPerThread) * nThreads);
    pause();
    sync.arrive_and_wait();
  }
  threads.clear();

  const Percentiles o = ours.Result();
  const Percentiles p = theirs.Result();
  std::string strMissing;
  if (ours.nMissing || theirs.nMissing) {
    strMissing = " | NOTE lines lost (pool or queue ran out): ours " +
                 std::to_string(ours.nMissing) + ", spdlog " + std::to_string(theirs.nMissing);
  }
  // Every thread count: median at most spdlog's, tails at most a quarter of spdlog's. One thread
  // also: median at most 100 ns with the clock reads included, and at most half of spdlog's.
  std::string strSingle;
  if (nThreads == 1) {
    char szSingle[128];
    std::snprintf(szSingle, sizeof szSingle, ", median<=100 ns %s, median<=0.5x %s",
                  Verdict(o.dMedian <= 100.0), Verdict(o.dMedian <= 0.5 * p.dMedian));
    strSingle = szSingle;
  }
  std::printf(
      "caller_latency_%dt: ours median %.0f ns p99 %.0f ns p99.9 %.0f ns | spdlog median %.0f ns "
      "p99 %.0f ns p99.9 %.0f ns | goal median<=1.0x %s (%.2fx), p99<=0.25x %s (%.2fx), "
      "p99.9<=0.25x %s (%.2fx)%s | timer overhead %.0f ns included%s\n",
      nThreads, o.dMedian, o.dP99, o.dP999, p.dMedian, p.dP99, p.dP999,
      Verdict(o.dMedian <= p.dMedian), o.dMedian / p.dMedian, Verdict(o.dP99 <= 0.25 * p.dP99),
      o.dP99 / p.dP99, Verdict(o.dP999 <= 0.25 * p.dP999), o.dP999 / p.dP999, strSingle.c_str(),
      dTimerNs, strMissing.c_str());
  std::fflush(stdout);
}

// The cost of the two counter reads alone, which every sample includes.
double TimerOverheadNs() {
  std::vector<std::uint64_t> samples;
  samples.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t t0 = Ticks();
    const std::uint64_t t1 = Ticks();
    samples.push_back(t1 - t0);
  }
  return PercentilesNs(samples).dMedian;
}

}  // namespace

int main() {
  const double dTimerNs = TimerOverheadNs();
  Report(1, dTimerNs);
  Report(4, dTimerNs);
  return 0;
}
