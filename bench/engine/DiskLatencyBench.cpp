// Time from Log to the line being on the disk under a steady 100000 messages a second: 4 threads
// offer 25000 a second each, paced by absolute 1 ms deadlines, for 0.5 s of warm-up and 3 s that
// are counted; median, p99, p99.9 and the largest, in microseconds.
//
// Measured from outside the engine. Every message carries the steady-clock time at which it was
// logged, and a reader thread polls the log file, reading new bytes as they appear (every 200 µs
// when there are none), and takes each complete line's latency as the time its bytes were read
// minus that stamp. This is "visible in the file". The engine writes the file with O_DSYNC: the
// bytes of a group are on the disk by the time its write returns, which is at most one sync after
// a reader can first see them, so the figure may be early by up to one sync (a few ms on a slow
// disk). The poll adds up to its interval to each figure.
//
// spdlog's asynchronous logger, set up as SpdlogPeer.h sets it up, runs the same load for
// reference only: its file sink hands lines to the file when its user-space buffer fills and
// never syncs, so its lines are visible in the file (the page cache) long before they are durable.
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "engine/LogEngine.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 4;
constexpr int kRate = 100000;  // messages per second, all threads together
constexpr auto kTick = std::chrono::milliseconds(1);
constexpr int kPerTick = kRate / kThreads / 1000;  // messages per thread per tick
constexpr int kWarmupTicks = 500;   // not counted: records and buffers reach their sizes
constexpr int kCountedTicks = 3000;
constexpr int kTrailingTicks = 200;  // not counted: keeps a buffering logger's lines moving
constexpr int kTicks = kWarmupTicks + kCountedTicks + kTrailingTicks;
constexpr std::uint64_t kOffered = std::uint64_t(kThreads) * kPerTick * kTicks;
constexpr auto kPollInterval = std::chrono::microseconds(200);

// The message of the other benches with the time it was logged at, in steady-clock nanoseconds.
constexpr const wchar_t* kOurStampedFormat = L"order %d filled at %d units, sent %lu\r\n";
constexpr const char* kPeerStampedFormat = "order {} filled at {} units, sent {}";
constexpr std::string_view kStampTag = "sent ";

std::uint64_t NowNs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
          .count());
}

// Follows a growing log file on a thread of its own and collects, for each line whose stamp lies
// in [nFromNs, nToNs), the nanoseconds from its stamp to the moment its bytes were read.
class FileFollower {
 public:
  explicit FileFollower(const std::string& strPath)
      : m_fd(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (m_fd < 0) {
      std::perror(strPath.c_str());
      std::exit(1);
    }
    m_latencies.reserve(std::size_t(kThreads) * kPerTick * kCountedTicks);
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  ~FileFollower() {
    Stop();
    ::close(m_fd);
  }
  FileFollower(const FileFollower&) = delete;
  FileFollower& operator=(const FileFollower&) = delete;

  // The window of stamps whose lines are counted; set before the first of them is logged.
  void CountStamps(std::uint64_t nFromNs, std::uint64_t nToNs) {
    m_nFromNs.store(nFromNs, std::memory_order_relaxed);
    m_nToNs.store(nToNs, std::memory_order_release);
  }

  // Waits until nLines lines were read, or until none came for nQuietMs milliseconds.
  void WaitFor(std::uint64_t nLines, int nQuietMs = 3000) {
    std::uint64_t nLast = Lines();
    auto lastGrowth = Clock::now();
    while (nLast < nLines && Clock::now() - lastGrowth < std::chrono::milliseconds(nQuietMs)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const std::uint64_t nNow = Lines();
      if (nNow != nLast) {
        nLast = nNow;
        lastGrowth = Clock::now();
      }
    }
  }

  std::uint64_t Lines() const { return m_nLines.load(std::memory_order_acquire); }

  // Ends the reader thread; the latencies are then the caller's.
  std::vector<std::uint64_t>& Stop() {
    if (m_thread.joinable()) {
      m_thread.request_stop();
      m_thread.join();
    }
    return m_latencies;
  }

 private:
  void Run(const std::stop_token& stop) {
    std::unique_ptr<char[]> pBuffer(new char[kBufferSize]);
    std::string strPartial;  // the start of a line whose end was not written yet
    while (!stop.stop_requested()) {
      const ssize_t nRead = ::read(m_fd, pBuffer.get(), kBufferSize);
      if (nRead <= 0) {
        std::this_thread::sleep_for(kPollInterval);
        continue;
      }
      const std::uint64_t nSeenNs = NowNs();
      strPartial.append(pBuffer.get(), std::size_t(nRead));
      std::size_t nStart = 0;
      for (std::size_t nEnd; (nEnd = strPartial.find('\n', nStart)) != std::string::npos;
           nStart = nEnd + 1) {
        Take(std::string_view(strPartial).substr(nStart, nEnd - nStart), nSeenNs);
      }
      strPartial.erase(0, nStart);
    }
  }

  void Take(std::string_view strLine, std::uint64_t nSeenNs) {
    m_nLines.fetch_add(1, std::memory_order_release);
    const std::size_t nTag = strLine.rfind(kStampTag);
    if (nTag == std::string_view::npos) return;
    const char* pFirst = strLine.data() + nTag + kStampTag.size();
    std::uint64_t nSentNs = 0;
    if (std::from_chars(pFirst, strLine.data() + strLine.size(), nSentNs).ec != std::errc{}) return;
    const std::uint64_t nToNs = m_nToNs.load(std::memory_order_acquire);
    if (nSentNs < m_nFromNs.load(std::memory_order_relaxed) || nSentNs >= nToNs) return;
    m_latencies.push_back(nSeenNs > nSentNs ? nSeenNs - nSentNs : 0);
  }

  static constexpr std::size_t kBufferSize = 1 << 20;
  int m_fd;
  std::atomic<std::uint64_t> m_nFromNs{0};
  std::atomic<std::uint64_t> m_nToNs{0};
  std::atomic<std::uint64_t> m_nLines{0};
  std::vector<std::uint64_t> m_latencies;  // the reader thread's until it stops
  std::jthread m_thread;
};

// Offers the load; logOne(nOrder, nUnits, nSentNs) logs one message. Tells follower which stamps
// count before the first message, and returns the rate at which the load was offered.
template <class LogOne>
double OfferSteadily(FileFollower& follower, const LogOne& logOne) {
  const auto start = Clock::now() + std::chrono::milliseconds(10);
  const auto toNs = [](Clock::time_point t) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
  };
  follower.CountStamps(toNs(start + kWarmupTicks * kTick),
                 toNs(start + (kWarmupTicks + kCountedTicks) * kTick));
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int nSent = t * kPerTick * kTicks;
      for (int k = 0; k < kTicks; ++k) {
        std::this_thread::sleep_until(start + k * kTick);
        for (int i = 0; i < kPerTick; ++i, ++nSent) {
          // Six digits always, as in the other benches.
          logOne(100000 + nSent % 900000, 100 + nSent % 900, NowNs());
        }
      }
    });
  }
  threads.clear();
  return double(kOffered) / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Outcome {
  Percentiles p;
  double dMaxNs;
  std::size_t nSamples;
  std::uint64_t nMissing;  // offered lines that never reached the file
  double dRate;
};

Outcome Summarize(FileFollower& follower, double dRate) {
  const std::uint64_t nLines = follower.Lines();
  std::vector<std::uint64_t>& latencies = follower.Stop();
  const Percentiles p = PercentilesOfNs(latencies);
  return {p, latencies.empty() ? 0.0 : double(latencies.back()), latencies.size(),
          nLines < kOffered ? kOffered - nLines : 0, dRate};
}

Outcome MeasureOurs() {
  ScratchDir dir;
  CLogEngine engine(kPoolSize);
  OpenBenchLogFile(engine, dir);
  FileFollower follower(dir.FindLogFile());
  const double dRate =
      OfferSteadily(follower, [&engine](int nOrder, int nUnits, std::uint64_t nSentNs) {
        engine.Log(LOGLEVEL_INFO, kOurStampedFormat, nOrder, nUnits,
                   static_cast<unsigned long>(nSentNs));
      });
  follower.WaitFor(kOffered);
  return Summarize(follower, dRate);
}

Outcome MeasurePeer() {
  ScratchDir dir;
  const std::string strPath = dir.File("peer.log");
  auto pPool = std::make_shared<spdlog::details::thread_pool>(kPoolSize, 1);
  auto pLogger = std::make_shared<spdlog::async_logger>(
      "bench", std::make_shared<spdlog::sinks::basic_file_sink_mt>(strPath, true), pPool,
      spdlog::async_overflow_policy::overrun_oldest);
  pLogger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
      "%Y-%m-%d %H:%M:%S.%e  %-8l %v", spdlog::pattern_time_type::local, "\r\n"));
  FileFollower follower(strPath);
  spdlog::async_logger& logger = *pLogger;
  const double dRate =
      OfferSteadily(follower, [&logger](int nOrder, int nUnits, std::uint64_t nSentNs) {
        logger.info(kPeerStampedFormat, nOrder, nUnits, nSentNs);
      });
  // Only the trailing lines, which are not counted, can still sit in the sink's buffer.
  pLogger->flush();
  follower.WaitFor(kOffered);
  const Outcome outcome = Summarize(follower, dRate);
  pLogger.reset();
  pPool.reset();  // drains the queue and joins the worker
  return outcome;
}

std::string Describe(const Outcome& o) {
  char szText[256];
  std::snprintf(szText, sizeof szText,
                "median %.0f us p99 %.0f us p99.9 %.0f us max %.0f us (%zu lines counted, %llu "
                "of %llu never reached the file, offered at %.0f msgs/s)",
                o.p.dMedian / 1000.0, o.p.dP99 / 1000.0, o.p.dP999 / 1000.0, o.dMaxNs / 1000.0,
                o.nSamples, static_cast<unsigned long long>(o.nMissing),
                static_cast<unsigned long long>(kOffered), o.dRate);
  return szText;
}

}  // namespace

int main() {
  const Outcome ours = MeasureOurs();
  const Outcome peer = MeasurePeer();
  constexpr double kGoalP99Ms = 15.0;
  std::printf(
      "disk_latency_100k: ours, Log to on the disk: %s | spdlog, Log to in the file (not synced): "
      "%s | file polled every %lld us | goal ours p99<=%.0f ms %s\n",
      Describe(ours).c_str(), Describe(peer).c_str(),
      static_cast<long long>(kPollInterval.count()), kGoalP99Ms,
      Verdict(ours.nMissing == 0 && ours.p.dP99 <= kGoalP99Ms * 1e6));
  return 0;
}
