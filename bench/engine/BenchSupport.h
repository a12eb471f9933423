// Shared pieces of the engine benchmarks: a scratch directory, a cycle-counter clock, percentiles,
// counting the lines that reached a file, and the wording of the summary lines.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/LogEngine.h"
#include "platform/Text.h"
#include "platform/Types.h"

namespace bench {

// The message of every figure: about 40 characters with two integers. Ours brings its own line end
// as the window's lines do; spdlog's formatter adds the same CR LF.
inline constexpr const wchar_t* kOurFormat = L"order %d filled at %d units\r\n";
inline constexpr const char* kPeerFormat = "order {} filled at {} units";
// The record pool of the log window's engine.
inline constexpr UINT kPoolSize = 32768;

// A fresh directory under the system's temporary directory, removed with its files at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "quorinlog-bench-XXXXXX").string();
    if (::mkdtemp(strTemplate.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    m_strPath = strTemplate;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_strPath, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return m_strPath; }
  std::string File(const char* szName) const { return m_strPath + "/" + szName; }
  // The directory as the engine takes it: wide, ending in the separator.
  CString WideDir() const { return platform::FromUtf8(m_strPath + "/"); }

  // The path of the one log file that an engine opened here; empty when there is none.
  std::string FindLogFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(m_strPath)) {
      if (entry.path().extension() == ".log") return entry.path().string();
    }
    return {};
  }

 private:
  std::string m_strPath;
};

// Opens the engine's log file in dir; a benchmark that cannot write its file measures nothing.
inline void OpenBenchLogFile(CLogEngine& engine, const ScratchDir& dir) {
  if (!engine.OpenLogFile(L"bench", dir.WideDir().c_str())) {
    std::fprintf(stderr, "cannot open the engine's log file\n");
    std::exit(1);
  }
}

// Counts the lines of a growing file, reading each byte once. Counting allocates nothing, so that
// the allocation benchmark can wait on it.
class LineCounter {
 public:
  explicit LineCounter(const std::string& strPath)
      : m_fd(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC)), m_pBuffer(new char[kBufferSize]) {
    if (m_fd < 0) {
      std::perror(strPath.c_str());
      std::exit(1);
    }
  }
  ~LineCounter() { ::close(m_fd); }
  LineCounter(const LineCounter&) = delete;
  LineCounter& operator=(const LineCounter&) = delete;

  std::uint64_t Count() {
    for (;;) {
      const ssize_t nRead = ::read(m_fd, m_pBuffer.get(), kBufferSize);
      if (nRead <= 0) break;
      m_nLines += static_cast<std::uint64_t>(
          std::count(m_pBuffer.get(), m_pBuffer.get() + nRead, '\n'));
    }
    return m_nLines;
  }

  // True once the file holds at least nLines lines; false when it stops short of them for
  // nQuietMs milliseconds (lines were dropped).
  bool WaitFor(std::uint64_t nLines, int nQuietMs = 3000) {
    std::uint64_t nLast = Count();
    auto lastGrowth = std::chrono::steady_clock::now();
    while (nLast < nLines) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const std::uint64_t nNow = Count();
      const auto now = std::chrono::steady_clock::now();
      if (nNow != nLast) {
        nLast = nNow;
        lastGrowth = now;
      } else if (now - lastGrowth > std::chrono::milliseconds(nQuietMs)) {
        return false;
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  int m_fd;
  std::unique_ptr<char[]> m_pBuffer;
  std::uint64_t m_nLines = 0;
};

inline std::uint64_t CountLines(const std::string& strPath) { return LineCounter(strPath).Count(); }

// The time-stamp counter, fenced so that the timed call neither starts early nor ends late.
inline std::uint64_t Ticks() {
  _mm_lfence();
  const std::uint64_t nTicks = __rdtsc();
  _mm_lfence();
  return nTicks;
}

// Nanoseconds per counter tick, measured against the steady clock once per process.
inline double NsPerTick() {
  static const double dNsPerTick = [] {
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t c0 = Ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t1 = std::chrono::steady_clock::now();
    const std::uint64_t c1 = Ticks();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / double(c1 - c0);
  }();
  return dNsPerTick;
}

struct Percentiles {
  double dMedian;
  double dP99;
  double dP999;
};

// The percentiles of tick samples, in nanoseconds; sorts the samples.
inline Percentiles PercentilesNs(std::vector<std::uint64_t>& samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double dFraction) {
    const std::size_t nIndex = std::min(
        samples.size() - 1, static_cast<std::size_t>(dFraction * double(samples.size())));
    return double(samples[nIndex]) * NsPerTick();
  };
  return {at(0.5), at(0.99), at(0.999)};
}

// The percentiles of samples that are already nanoseconds; sorts the samples, so that the largest
// is samples.back() afterwards. Zero for no samples.
inline Percentiles PercentilesOfNs(std::vector<std::uint64_t>& samples) {
  if (samples.empty()) return {0.0, 0.0, 0.0};
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double dFraction) {
    const std::size_t nIndex = std::min(
        samples.size() - 1, static_cast<std::size_t>(dFraction * double(samples.size())));
    return double(samples[nIndex]);
  };
  return {at(0.5), at(0.99), at(0.999)};
}

inline const char* Verdict(bool bMet) { return bMet ? "MET" : "MISSED"; }

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long StatusKiB(const char* szField) {
  std::FILE* pFile = std::fopen("/proc/self/status", "r");
  if (!pFile) return -1;
  const std::size_t nFieldLength = std::strlen(szField);
  char szLine[256];
  long nKiB = -1;
  while (std::fgets(szLine, sizeof szLine, pFile)) {
    if (std::strncmp(szLine, szField, nFieldLength) == 0 && szLine[nFieldLength] == ':') {
      nKiB = std::strtol(szLine + nFieldLength + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(pFile);
  return nKiB;
}

// Resident memory of this process in KiB (VmRSS).
inline long ResidentKiB() { return StatusKiB("VmRSS"); }

}  // namespace bench
