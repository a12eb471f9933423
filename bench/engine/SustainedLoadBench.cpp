// Messages dropped under a sustained load: 4 threads offer a steady 200000 messages per second in
// all for 10 seconds, paced by absolute deadlines; dropped = offered - lines in the file. spdlog
// under the same load is shown beside ours.
#include <chrono>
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
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 4;
constexpr int kRate = 200000;  // messages per second, all threads together
constexpr int kSeconds = 10;
constexpr auto kTick = std::chrono::milliseconds(1);
constexpr int kPerTick = kRate / kThreads / 1000;  // messages per thread per tick
constexpr int kTicks = kSeconds * 1000;
constexpr std::uint64_t kOffered = std::uint64_t(kThreads) * kPerTick * kTicks;

// Offers the load and returns the rate at which it was offered, in messages per second. A thread
// that falls behind its deadlines catches up at once, so the total stays what was asked.
template <class LogOne>
double OfferSteadily(const LogOne& logOne) {
  const auto start = Clock::now() + std::chrono::milliseconds(10);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int nOrder = t * kPerTick * kTicks;
      for (int k = 0; k < kTicks; ++k) {
        std::this_thread::sleep_until(start + k * kTick);
        for (int i = 0; i < kPerTick; ++i, ++nOrder) logOne(nOrder, 100 + nOrder % 900);
      }
    });
  }
  threads.clear();
  return double(kOffered) / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Outcome {
  std::uint64_t nDropped;
  double dRate;
};

Outcome MeasureOurs() {
  ScratchDir dir;
  auto pEngine = std::make_unique<CLogEngine>(kPoolSize);
  OpenBenchLogFile(*pEngine, dir);
  const std::string strPath = dir.FindLogFile();
  CLogEngine& engine = *pEngine;
  const double dRate = OfferSteadily([&engine](int nOrder, int nUnits) {
    engine.Log(LOGLEVEL_INFO, kOurFormat, nOrder, nUnits);
  });
  pEngine.reset();
  return {kOffered - CountLines(strPath), dRate};
}

Outcome MeasurePeer() {
  ScratchDir dir;
  const std::string strPath = dir.File("peer.log");
  auto pPeer = std::make_unique<SpdlogPeer>(strPath, kPoolSize);
  SpdlogPeer& peer = *pPeer;
  const double dRate =
      OfferSteadily([&peer](int nOrder, int nUnits) { peer.Log(nOrder, nUnits); });
  pPeer.reset();
  return {kOffered - CountLines(strPath), dRate};
}

}  // namespace

int main() {
  const Outcome ours = MeasureOurs();
  const Outcome peer = MeasurePeer();
  std::printf(
      "sustained_200k_10s: ours dropped %llu of %llu (offered at %.0f msgs/s) | spdlog dropped "
      "%llu of %llu (offered at %.0f msgs/s) | goal ours dropped==0 %s\n",
      static_cast<unsigned long long>(ours.nDropped), static_cast<unsigned long long>(kOffered),
      ours.dRate, static_cast<unsigned long long>(peer.nDropped),
      static_cast<unsigned long long>(kOffered), peer.dRate, Verdict(ours.nDropped == 0));
  return 0;
}
