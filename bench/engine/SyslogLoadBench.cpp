// The syslog output under a sustained load: 4 threads offer a steady 200000 messages per second in
// all for 10 seconds, paced by absolute deadlines, to an rsyslogd of the benchmark's own on
// 127.0.0.1 over TCP; the file output is on as well. Reported: the messages rsyslog wrote out,
// the messages the engine dropped (no record free) and the syslog output dropped (beyond its
// backlog), and the rate at which rsyslog's count grew.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "engine/LogEngine.h"
#include "tests/support/Rsyslogd.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 4;
constexpr int kRate = 200000;  // messages per second, all threads together
constexpr int kSeconds = 10;
constexpr auto kTick = std::chrono::milliseconds(1);
constexpr int kPerTick = kRate / kThreads / 1000;
constexpr int kTicks = kSeconds * 1000;
constexpr std::uint64_t kOffered = std::uint64_t(kThreads) * kPerTick * kTicks;

}  // namespace

int main() {
  Rsyslogd collector;
  if (!collector.Start()) {
    std::fprintf(stderr, "cannot start %s\n", Rsyslogd::kProgram);
    return 1;
  }
  ScratchDir dir;
  auto pEngine = std::make_unique<CLogEngine>(kPoolSize);
  OpenBenchLogFile(*pEngine, dir);
  const CString strTarget =
      platform::FromUtf8("tcp://127.0.0.1:" + std::to_string(collector.TcpPort()));
  if (!pEngine->OpenSyslogTarget(strTarget, SYSLOG_FACILITY_USER, L"bench")) return 1;
  CLogEngine& engine = *pEngine;

  const auto start = Clock::now() + std::chrono::milliseconds(10);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        int nOrder = t * kPerTick * kTicks;
        for (int k = 0; k < kTicks; ++k) {
          std::this_thread::sleep_until(start + k * kTick);
          for (int i = 0; i < kPerTick; ++i, ++nOrder) {
            engine.Log(LOGLEVEL_INFO, kOurFormat, nOrder, 100 + nOrder % 900);
          }
        }
      });
    }
  }
  const double dOffered =
      double(kOffered) / std::chrono::duration<double>(Clock::now() - start).count();
  const std::string strFile = dir.FindLogFile();
  const std::uint64_t nSyslogDropped = engine.GetSyslogDroppedCount();
  pEngine.reset();  // writes what is queued, and gives the syslog backlog its time
  const std::uint64_t nInFile = CountLines(strFile);
  collector.WaitForLines(nInFile, std::chrono::seconds(5));
  const auto end = Clock::now();
  const std::uint64_t nReceived = collector.LineCount();
  std::printf(
      "syslog_tcp_200k_10s: rsyslog received %llu of %llu (offered at %.0f msgs/s, %.0f msgs/s "
      "received until the last), engine dropped %llu, syslog output dropped %llu | goal nothing "
      "dropped %s\n",
      static_cast<unsigned long long>(nReceived), static_cast<unsigned long long>(kOffered),
      dOffered, double(nReceived) / std::chrono::duration<double>(end - start).count(),
      static_cast<unsigned long long>(kOffered - nInFile),
      static_cast<unsigned long long>(nSyslogDropped), Verdict(nReceived == kOffered));
  return 0;
}
