// Resident memory that one idle engine (pool 32768, file output on) adds to a process: VmRSS with
// the engine minus VmRSS of the same process before it, once fresh (one message logged, so the
// writer thread runs) and once after every record of the pool has carried a 40-character message.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "engine/LogEngine.h"

namespace {

using namespace bench;

constexpr double kGoalMiB = 16.0;
constexpr int kBurst = 8000;

double MiBAbove(long nBaseKiB) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the engine is idle
  return double(ResidentKiB() - nBaseKiB) / 1024.0;
}

}  // namespace

int main() {
  ScratchDir dir;
  const long nBaseKiB = ResidentKiB();

  auto pEngine = std::make_unique<CLogEngine>(kPoolSize);
  OpenBenchLogFile(*pEngine, dir);
  LineCounter counter(dir.FindLogFile());
  pEngine->Log(LOGLEVEL_INFO, kOurFormat, 123456, 789);
  counter.WaitFor(1);
  const double dFreshMiB = MiBAbove(nBaseKiB);

  // Through the whole pool, in bursts that the writer drains before the next one.
  std::uint64_t nLogged = 1;
  while (nLogged < kPoolSize + 1) {
    for (int i = 0; i < kBurst; ++i, ++nLogged) {
      pEngine->Log(LOGLEVEL_INFO, kOurFormat, int(nLogged), 100 + i % 900);
    }
    counter.WaitFor(nLogged);
  }
  const double dCycledMiB = MiBAbove(nBaseKiB);

  std::printf(
      "memory_engine: one idle engine (pool %u) adds %.1f MiB fresh, %.1f MiB after its pool "
      "cycled | goal <%.0f MiB %s\n",
      kPoolSize, dFreshMiB, dCycledMiB, kGoalMiB,
      Verdict(dFreshMiB < kGoalMiB && dCycledMiB < kGoalMiB));
  // The log window's figure, memory_window (an engine and its dialog on the offscreen platform),
  // is measured the same way in a process of its own, since it needs Qt: window_memory_bench,
  // bench/WindowMemoryBench.cpp.
  return 0;
}
