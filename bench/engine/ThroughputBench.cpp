// Durable file throughput: 4 threads offer 2 million messages as fast as they can; the lines that
// reach our write-through file per second until the last one is on the disk, against what the
// disk allows, against a per-line write-through baseline and against the lines per second that
// spdlog writes to its (non-durable) file under the same offered load. What the disk allows is
// measured as the engine writes: write-through writes of 640 KiB, each a full line buffer, turned
// into lines per second at the length of our lines. Three trials, each running the four in turn;
// the median of each is reported, so that a busy moment of the machine does not decide a ratio.
#include <algorithm>
#include <array>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SpdlogPeer.h"
#include "engine/LogEngine.h"
#include "platform/DurableFile.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 4;
constexpr int kOffered = 2000000;  // all threads together
constexpr int kTrials = 3;
// The baseline writes this many lines, or for this long when the disk syncs slowly.
constexpr int kBaselineLines = 3000;
constexpr auto kBaselineLimit = std::chrono::milliseconds(1500);

struct Outcome {
  std::uint64_t nLines;
  double dSeconds;  // from the first offer until the last line is in the file
  double LinesPerSecond() const { return double(nLines) / dSeconds; }
  std::uint64_t nBytes = 0;  // the file's size, for ours
};

// The engine's write unit: a full line buffer.
constexpr std::size_t kDiskLimitWrite = 640 * 1024;
constexpr int kDiskLimitWrites = 40;

// Offers kOffered messages from kThreads threads at once; returns when all are offered.
template <class LogOne>
void Offer(const LogOne& logOne) {
  std::barrier start(kThreads);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      const int nFirst = t * (kOffered / kThreads);
      for (int i = 0; i < kOffered / kThreads; ++i) logOne(nFirst + i, 100 + i % 900);
    });
  }
}

Outcome MeasureOurs() {
  ScratchDir dir;
  auto pEngine = std::make_unique<CLogEngine>(kPoolSize);
  OpenBenchLogFile(*pEngine, dir);
  const std::string strPath = dir.FindLogFile();
  CLogEngine& engine = *pEngine;
  const auto t0 = Clock::now();
  Offer([&engine](int nOrder, int nUnits) {
    engine.Log(LOGLEVEL_INFO, kOurFormat, nOrder, nUnits);
  });
  pEngine.reset();  // destruction drains the queue into the file and closes it
  const auto t1 = Clock::now();
  Outcome outcome{CountLines(strPath), std::chrono::duration<double>(t1 - t0).count()};
  outcome.nBytes = std::filesystem::file_size(strPath);
  return outcome;
}

Outcome MeasurePeer() {
  ScratchDir dir;
  const std::string strPath = dir.File("peer.log");
  auto pPeer = std::make_unique<SpdlogPeer>(strPath, kPoolSize);
  SpdlogPeer& peer = *pPeer;
  const auto t0 = Clock::now();
  Offer([&peer](int nOrder, int nUnits) { peer.Log(nOrder, nUnits); });
  pPeer.reset();
  const auto t1 = Clock::now();
  return {CountLines(strPath), std::chrono::duration<double>(t1 - t0).count()};
}

// One write-through write per line, as a logger without group commit would do.
Outcome MeasureBaseline() {
  ScratchDir dir;
  platform::DurableFile file;
  if (!file.Open(dir.File("baseline.log"))) {
    std::fprintf(stderr, "cannot open the baseline file\n");
    std::exit(1);
  }
  char szLine[128];
  std::uint64_t nLines = 0;
  const auto t0 = Clock::now();
  auto t1 = t0;
  while (nLines < kBaselineLines && t1 - t0 < kBaselineLimit) {
    const int nSize = std::snprintf(szLine, sizeof szLine,
                                    "2024-01-31 09:05:03.042  INFO    order %d filled at %d units\r\n",
                                    int(nLines), 100 + int(nLines % 900));
    if (!file.Append(szLine, std::size_t(nSize))) break;
    ++nLines;
    t1 = Clock::now();
  }
  return {nLines, std::chrono::duration<double>(t1 - t0).count()};
}

// Write-through writes of a full line buffer, as many as the limit allows in its time; the
// outcome counts writes, which the caller turns into lines.
Outcome MeasureDiskLimit() {
  ScratchDir dir;
  platform::DurableFile file;
  if (!file.Open(dir.File("limit.log"))) {
    std::fprintf(stderr, "cannot open the disk limit's file\n");
    std::exit(1);
  }
  const std::string strBlock(kDiskLimitWrite, 'x');
  std::uint64_t nWrites = 0;
  const auto t0 = Clock::now();
  auto t1 = t0;
  while (nWrites < kDiskLimitWrites && t1 - t0 < kBaselineLimit) {
    if (!file.Append(strBlock.data(), strBlock.size())) break;
    ++nWrites;
    t1 = Clock::now();
  }
  return {nWrites, std::chrono::duration<double>(t1 - t0).count()};
}

// The trial whose lines per second is the median.
Outcome Median(std::array<Outcome, kTrials> outcomes) {
  std::sort(outcomes.begin(), outcomes.end(), [](const Outcome& a, const Outcome& b) {
    return a.LinesPerSecond() < b.LinesPerSecond();
  });
  return outcomes[kTrials / 2];
}

}  // namespace

int main() {
  std::array<Outcome, kTrials> limits{};
  std::array<Outcome, kTrials> baselines{};
  std::array<Outcome, kTrials> ourTrials{};
  std::array<Outcome, kTrials> peerTrials{};
  for (int i = 0; i < kTrials; ++i) {
    limits[i] = MeasureDiskLimit();
    baselines[i] = MeasureBaseline();
    ourTrials[i] = MeasureOurs();
    peerTrials[i] = MeasurePeer();
  }
  const Outcome ours = Median(ourTrials);
  const Outcome peer = Median(peerTrials);
  const double dOurs = ours.LinesPerSecond();
  const double dBaseline = Median(baselines).LinesPerSecond();
  const double dPeer = peer.LinesPerSecond();
  const double dLineBytes = ours.nLines ? double(ours.nBytes) / double(ours.nLines) : 60.0;
  const double dLimitWrites = Median(limits).LinesPerSecond();
  const double dLimit = dLimitWrites * double(kDiskLimitWrite) / dLineBytes;
  std::printf(
      "durable_throughput (median of 3): ours %.0f lines/s (%d offered, %llu written, %llu dropped, %.2f s) | "
      "disk limit %.0f lines/s (%.0f write-through writes of 640 KiB/s, lines of %.1f bytes) | "
      "baseline write-through per line %.0f lines/s | spdlog %.0f lines/s non-durable (%llu "
      "written, %llu dropped, %.2f s) | goal >=0.8x disk limit %s (%.2fx), >=2x spdlog %s "
      "(%.2fx), >=500000 lines/s %s, >=70x baseline %s (%.0fx)\n",
      dOurs, kOffered, static_cast<unsigned long long>(ours.nLines),
      static_cast<unsigned long long>(kOffered - ours.nLines), ours.dSeconds, dLimit,
      dLimitWrites, dLineBytes, dBaseline, dPeer, static_cast<unsigned long long>(peer.nLines),
      static_cast<unsigned long long>(kOffered - peer.nLines), peer.dSeconds,
      Verdict(dOurs >= 0.8 * dLimit), dOurs / dLimit, Verdict(dOurs >= 2 * dPeer), dOurs / dPeer,
      Verdict(dOurs >= 500000), Verdict(dOurs >= 70 * dBaseline), dOurs / dBaseline);
  return 0;
}
