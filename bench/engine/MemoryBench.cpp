// Resident memory that one idle engine (pool 32768, file output on) adds to a process: VmRSS with
// the engine minus VmRSS of the same process before it: fresh (one message logged, so the writer
// thread runs); after 40000 messages of 40 characters in bursts of 8000 that the writer drains
// between them (the pool hands out the record returned last first, so such a load keeps reusing
// about a burst's worth of records); and after one burst with the writer held that took every
// record of the pool, the most that short messages can make the pool hold.
//
// Then what a burst of long messages leaves behind: 4000 messages of 40000 characters and one with
// a field 50000000 wide, formatted on this thread, followed by 200000 short messages. Records, the
// file's line buffer and this thread's format buffer each give back what such a burst made them
// grow, so the engine should settle where the same 200000 short messages leave it without a burst.
// What the C library's heap keeps of the freed storage counts in VmRSS too; the figure after
// malloc_trim shows how much of it a trim would hand back.
#include <malloc.h>

#include <atomic>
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
constexpr int kLongMessages = 4000;
constexpr std::size_t kLongChars = 40000;
constexpr int kHugeWidth = 50000000;  // 200 MB of wchar_t, in the format buffer and in the record
constexpr int kShortMessages = 200000;
// More than this above the figure without a burst is memory that the burst pinned.
constexpr double kResidueNoteMiB = 4.0;

// A callback output that holds the writer while the flag is set.
std::atomic<bool> g_bHoldWriter{false};
void HoldingCallback(LogRecord*) {
  while (g_bHoldWriter.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

double MiBAbove(long nBaseKiB) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the engine is idle
  return double(ResidentKiB() - nBaseKiB) / 1024.0;
}

// Logs kShortMessages messages in bursts that the writer drains before the next one, so that none
// is dropped for want of a record; nLogged counts the lines the file holds. Six-digit numbers
// always, so that the second run finds every record's text already as large as it needs: its
// figure then differs from the first run's only by what the burst between them left.
void LogShortMessages(CLogEngine& engine, LineCounter& counter, std::uint64_t& nLogged) {
  for (int nSent = 0; nSent < kShortMessages;) {
    for (int i = 0; i < kBurst && nSent < kShortMessages; ++i, ++nSent, ++nLogged) {
      engine.Log(LOGLEVEL_INFO, kOurFormat, 100000 + nSent % 900000, 100 + i % 900);
    }
    counter.WaitFor(nLogged);
  }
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

  // More messages than the pool has records, in bursts that the writer drains before the next one.
  std::uint64_t nLogged = 1;
  while (nLogged < kPoolSize + 8000) {
    for (int i = 0; i < kBurst; ++i, ++nLogged) {
      pEngine->Log(LOGLEVEL_INFO, kOurFormat, int(nLogged), 100 + i % 900);
    }
    counter.WaitFor(nLogged);
  }
  const double dCycledMiB = MiBAbove(nBaseKiB);

  // Every record at once: the first message holds the writer in the callback, the others queue.
  g_bHoldWriter = true;
  pEngine->SetCallback(HoldingCallback);
  for (UINT i = 0; i < kPoolSize; ++i, ++nLogged) {
    pEngine->Log(LOGLEVEL_INFO, kOurFormat, int(nLogged), 100 + int(i % 900));
  }
  g_bHoldWriter = false;
  counter.WaitFor(nLogged);
  pEngine->SetCallback(nullptr);
  const double dEveryRecordMiB = MiBAbove(nBaseKiB);

  std::printf(
      "memory_engine: one idle engine (pool %u) adds %.1f MiB fresh, %.1f MiB after %llu "
      "messages in bursts of %d, %.1f MiB after a burst that took every record | goal <%.0f MiB "
      "%s\n",
      kPoolSize, dFreshMiB, dCycledMiB, static_cast<unsigned long long>(kPoolSize + 8000), kBurst,
      dEveryRecordMiB, kGoalMiB,
      Verdict(dFreshMiB < kGoalMiB && dCycledMiB < kGoalMiB && dEveryRecordMiB < kGoalMiB));
  std::fflush(stdout);

  LogShortMessages(*pEngine, counter, nLogged);
  const double dNoBurstMiB = MiBAbove(nBaseKiB);

  // The burst: all of it at once (none waits for a record: the pool holds 32768), the wide field
  // in the middle. Lines are counted in the file, so every message brings its line end.
  const std::wstring strLong(kLongChars, L'x');
  const auto burstStart = std::chrono::steady_clock::now();
  for (int i = 0; i < kLongMessages; ++i) {
    pEngine->Log(LOGLEVEL_INFO, L"burst %d %s\r\n", i, strLong.c_str());
    if (i == kLongMessages / 2) pEngine->Log(LOGLEVEL_INFO, L"%*d\r\n", kHugeWidth, 1);
  }
  const std::uint64_t nBurstOffered = kLongMessages + 1;
  // About 210 MB of write-through writes; a single line of 50 MB takes a while.
  counter.WaitFor(nLogged + nBurstOffered, 10000);
  const std::uint64_t nBurstAccepted = counter.Count() - nLogged;
  const double dBurstSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - burstStart).count();
  nLogged += nBurstAccepted;
  const double dPeakMiB = double(StatusKiB("VmHWM") - nBaseKiB) / 1024.0;
  const double dAfterBurstMiB = MiBAbove(nBaseKiB);

  LogShortMessages(*pEngine, counter, nLogged);
  const double dAfterShortMiB = MiBAbove(nBaseKiB);

  // What the heap holds free but resident, and where handing it back leaves the process.
  const double dHeapFreeMiB = double(mallinfo2().fordblks) / (1024.0 * 1024.0);
  malloc_trim(0);
  const double dTrimmedMiB = MiBAbove(nBaseKiB);

  std::printf(
      "memory_after_burst: %llu of %llu long messages accepted (%d of %zu characters and one "
      "%d wide, on the file in %.1f s) | engine adds %.1f MiB at the peak, %.1f MiB after the "
      "burst, %.1f MiB after %d short messages (%.1f MiB after the same without a burst; fresh "
      "%.1f, cycled %.1f) | free heap %.1f MiB, %.1f MiB after malloc_trim | goal <%.0f MiB "
      "after the short messages %s\n",
      static_cast<unsigned long long>(nBurstAccepted),
      static_cast<unsigned long long>(nBurstOffered), kLongMessages, kLongChars, kHugeWidth,
      dBurstSeconds, dPeakMiB, dAfterBurstMiB, dAfterShortMiB, kShortMessages, dNoBurstMiB,
      dFreshMiB, dCycledMiB, dHeapFreeMiB, dTrimmedMiB, kGoalMiB,
      Verdict(dAfterShortMiB < kGoalMiB));
  if (dAfterShortMiB - dNoBurstMiB > kResidueNoteMiB) {
    std::printf(
        "memory_after_burst: NOTE the burst left %.1f MiB resident after the short messages; "
        "%.1f MiB of it is free heap that malloc_trim handed back\n",
        dAfterShortMiB - dNoBurstMiB, dAfterShortMiB - dTrimmedMiB);
  }
  // The log window's figure, memory_window (an engine and its dialog on the offscreen platform),
  // is measured the same way in a process of its own, since it needs Qt: window_memory_bench,
  // bench/WindowMemoryBench.cpp.
  return 0;
}
