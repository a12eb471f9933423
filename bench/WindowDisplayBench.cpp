// The log window under a flood of messages, on the offscreen platform: four threads call Printf as
// fast as they can for 5 s while the window's thread runs its Qt event loop (QApplication::exec),
// the window kept shown all along. Three figures:
//  - display rate: every line printed during the 5 s, plus one marker line printed once the
//    printers have stopped, over the time from the first Printf until the history pane's widget
//    shows the marker; and how long the pane took to catch up after the printers stopped.
//  - the longest time the window's thread stayed away from its event loop while the printers ran:
//    the largest gap between two ticks of a 1 ms timer, which fires whenever the loop comes round
//    after a millisecond. The thread's own CPU time in that gap tells work from waiting for a core.
//  - the peak resident memory of the process above the same process before the window (VmHWM,
//    and VmRSS sampled every 100 ms), which stays bounded only when texts that the window has not
//    shown yet do not pile up.
// Then very long lines, each case on a fresh window (bench/WindowLongLines.h); "long-lines" as the
// only argument runs those alone.
// Each message carries its thread and its number in that thread, so that a pane that never
// catches up still tells how far it got: each thread's texts reach the pane in the order printed.
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/WindowBenchSupport.h"
#include "bench/WindowLongLines.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int kPrinters = 4;
constexpr auto kPrintTime = std::chrono::seconds(5);
// The number that marks the last line, printed once every printer has stopped.
constexpr int kMarkerNumber = -1;
constexpr double kGoalLinesPerSecond = 200000;
constexpr double kGoalGapMs = 50;
// The window itself (an engine with its pool of 32768 records, the dialog and a pane of at most
// 1000 lines) stays under 16 MiB (memory_window). Beside it this run brings four printing threads,
// each with its stack and, under glibc, a malloc arena of its own (a few MiB touched each), and the
// display texts in flight between Printf and the window's thread: with the thread back in its
// loop at least every 50 ms, a window that keeps up holds at most about 50 ms of printing, some
// 10^5 texts of 100-200 bytes. 64 MiB covers all of that with room to spare, while texts that pile
// up (the printers offer a million or more lines a second) pass it within a fraction of a second.
constexpr double kGoalPeakMiB = 64;
// A pane this far behind when the printers stop is not going to catch up; the run ends there.
constexpr auto kCatchUpLimit = std::chrono::seconds(20);
// The printers stop early rather than let the process take the machine's memory.
constexpr long kMaxGrowthKiB = 2L * 1024 * 1024;
constexpr auto kSampleInterval = std::chrono::milliseconds(100);
// Three lines as long as those that once held the window's thread for over a second, and a
// backlog of lines near the pane's display bound.
constexpr LongLineCase kLongLineCases[] = {
    {3, 256 * 1024},
    {3, 1024 * 1024},
    {1000, CHistoryLines::MAX_LINE_CHARS},
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The calling thread's CPU time so far, and how often it has left the CPU: on its own (waiting
// for a lock, for I/O, for events) or taken off it for another thread.
struct ThreadTimes {
  double dCpuMs = 0;
  long nWaits = 0;
  long nPreemptions = 0;

  static ThreadTimes Now() {
    ThreadTimes times;
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    times.dCpuMs = double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    times.nWaits = usage.ru_nvcsw;
    times.nPreemptions = usage.ru_nivcsw;
    return times;
  }
};

// MemAvailable of /proc/meminfo in KiB; -1 when it cannot be read.
long AvailableKiB() {
  std::FILE* pFile = std::fopen("/proc/meminfo", "r");
  if (!pFile) return -1;
  char szLine[256];
  long nKiB = -1;
  while (std::fgets(szLine, sizeof szLine, pFile)) {
    if (std::sscanf(szLine, "MemAvailable: %ld kB", &nKiB) == 1) break;
  }
  std::fclose(pFile);
  return nKiB;
}

// The text of the marker line as the pane shows it.
QString MarkerText() {
  return QStringLiteral("order %1 filled at %1 units").arg(kMarkerNumber);
}

// How many of the printed lines the pane has taken in, judging by the newest line of each thread
// that it shows: every earlier line of that thread came before it.
std::uint64_t LinesTakenIn(const QString& strPane) {
  std::array<long long, kPrinters> arrNewest;
  arrNewest.fill(-1);
  static const QRegularExpression re(QStringLiteral("order (\\d+) filled at (\\d+) units"));
  for (auto it = re.globalMatch(strPane); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const int nThread = match.captured(2).toInt();
    if (nThread < 0 || nThread >= kPrinters) continue;
    arrNewest[nThread] = std::max(arrNewest[nThread], match.captured(1).toLongLong());
  }
  std::uint64_t nLines = 0;
  for (const long long nNewest : arrNewest) nLines += std::uint64_t(nNewest + 1);
  return nLines;
}

// What the printing threads and the memory sampler share with the window's thread.
struct Shared {
  std::atomic<bool> bStarted{false};
  Clock::time_point start;  // written before bStarted
  std::atomic<bool> bOverMemory{false};
  std::atomic<bool> bPrintersDone{false};
  Clock::time_point printEnd;  // written before bPrintersDone
  std::uint64_t nPrinted = 0;  // written before bPrintersDone
  std::atomic<bool> bStopSampling{false};
  std::atomic<long> nPeakSampledKiB{0};
};

void Print(CDlgLogWindow& window, Shared& shared, int nThread, std::uint64_t& nCount) {
  shared.bStarted.wait(false, std::memory_order_acquire);
  const Clock::time_point deadline = shared.start + kPrintTime;
  for (int i = 0;; ++i) {
    if (i % 64 == 0 && (Clock::now() >= deadline || shared.bOverMemory.load())) {
      nCount = std::uint64_t(i);
      return;
    }
    window.Printf(kOurFormat, i, nThread);
  }
}

void SampleMemory(Shared& shared, long nBaseKiB, long nLimitKiB) {
  while (!shared.bStopSampling.load()) {
    const long nKiB = ResidentKiB();
    if (nKiB > shared.nPeakSampledKiB.load()) shared.nPeakSampledKiB.store(nKiB);
    if (nKiB - nBaseKiB > nLimitKiB) shared.bOverMemory.store(true);
    std::this_thread::sleep_for(kSampleInterval);
  }
}

void RunLongLineCases(const WindowDirs& dirs) {
  for (const LongLineCase& c : kLongLineCases) RunLongLineCase(dirs, c);
}

}  // namespace

int main(int argc, char** argv) {
  StartApplication();
  WindowDirs dirs;
  EngineLogFiles engineFiles;
  if (argc == 2 && std::string_view(argv[1]) == "long-lines") {
    RunLongLineCases(dirs);
    return 0;
  }

  const long nBaseKiB = ResidentKiB();
  const bool bPeakReset = ResetPeakResident();
  const long nAvailableKiB = AvailableKiB();
  const long nLimitKiB =
      nAvailableKiB > 0 ? std::min(kMaxGrowthKiB, nAvailableKiB / 2) : kMaxGrowthKiB;
  if (nBaseKiB < 0) {
    std::fprintf(stderr, "cannot read /proc/self/status\n");
    return 1;
  }

  auto pWindow = std::make_unique<CDlgLogWindow>(L"Bench", nullptr);
  dirs.Open(*pWindow);
  const PaneReader pane(*pWindow);
  if (!platform::ui::PumpMessagesUntil([&] { return !pane.Text().isEmpty(); },
                                       std::chrono::seconds(10))) {
    std::fprintf(stderr, "the log window's pane shows nothing\n");
    return 1;
  }

  Shared shared;
  shared.nPeakSampledKiB = nBaseKiB;
  std::thread sampler(SampleMemory, std::ref(shared), nBaseKiB, nLimitKiB);
  std::array<std::uint64_t, kPrinters> arrCounts{};
  std::vector<std::thread> vecPrinters;
  for (int t = 0; t < kPrinters; ++t) {
    vecPrinters.emplace_back(Print, std::ref(*pWindow), std::ref(shared), t,
                             std::ref(arrCounts[t]));
  }
  // Once every printer has stopped: the marker, the last line printed. A pane that has not shown
  // it by the limit is not going to; the run ends there, by a quit that needs no timer of the
  // window's thread, since a thread that keeps finding work may not get round to its timers.
  std::atomic<bool> bCaughtUp{false};
  std::thread finisher([&] {
    for (auto& printer : vecPrinters) printer.join();
    shared.printEnd = Clock::now();
    std::uint64_t nPrinted = 1;
    for (const std::uint64_t nCount : arrCounts) nPrinted += nCount;
    pWindow->Printf(kOurFormat, kMarkerNumber, kMarkerNumber);
    shared.nPrinted = nPrinted;
    shared.bPrintersDone.store(true, std::memory_order_release);
    while (!bCaughtUp.load() && Clock::now() - shared.printEnd < kCatchUpLimit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!bCaughtUp.load()) QCoreApplication::quit();
  });

  // The event loop's ticks. Each gap between two ticks counts, clipped, towards the phase that it
  // overlaps: printing, or catching up once the printers have stopped.
  // A 1 ms timer rather than a 0 ms one: a 0 ms timer keeps the thread busy turning its loop, so
  // that it competes for a core like the printers do and is measured waiting for its share of
  // one. A window's thread idles between events, which is what this one does too.
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  Clock::time_point lastTick;
  ThreadTimes lastTickTimes;
  Clock::duration maxGapPrinting{};
  Clock::duration maxGapCatchUp{};
  double dMaxGapCpuShare = 0;
  ThreadTimes maxGapSwitches;  // the waits and preemptions in the longest gap
  double dMaxCpuInGapMs = 0;   // the longest the thread worked without a tick, while printing
  std::uint64_t nTicks = 0;
  const auto closeGap = [&](Clock::time_point now) {
    const ThreadTimes times = ThreadTimes::Now();
    const bool bDone = shared.bPrintersDone.load(std::memory_order_acquire);
    const Clock::time_point printEnd = bDone ? shared.printEnd : Clock::time_point::max();
    const Clock::duration printing = std::min(now, printEnd) - lastTick;
    // The thread's CPU time in the gap, shared out evenly when the gap runs past the printing.
    const double dCpuShare =
        (times.dCpuMs - lastTickTimes.dCpuMs) / std::max(Ms(now - lastTick), 1e-6);
    if (printing > maxGapPrinting) {
      maxGapPrinting = printing;
      dMaxGapCpuShare = dCpuShare;
      maxGapSwitches.nWaits = times.nWaits - lastTickTimes.nWaits;
      maxGapSwitches.nPreemptions = times.nPreemptions - lastTickTimes.nPreemptions;
    }
    dMaxCpuInGapMs = std::max(dMaxCpuInGapMs, dCpuShare * Ms(printing));
    if (bDone) maxGapCatchUp = std::max(maxGapCatchUp, now - std::max(lastTick, printEnd));
    lastTick = now;
    lastTickTimes = times;
  };
  QObject::connect(&tick, &QTimer::timeout, [&] {
    closeGap(Clock::now());
    ++nTicks;
  });

  // Once the printers have stopped, every change of the pane's text is looked at: the run ends
  // the moment the marker shows, or the first change after the limit, whether or not the thread
  // gets round to its timers. How far a pane that gave up got is read there and then, since the
  // thread may take a while yet to come back to its loop and leave it.
  const QString strMarker = MarkerText();
  Clock::time_point last;  // when the marker showed, or when the pane was last read
  bool bGaveUp = false;
  std::uint64_t nTakenIn = 0;
  QObject::connect(pane.Document(), &QTextDocument::contentsChanged, [&] {
    if (bCaughtUp.load() || bGaveUp || !shared.bPrintersDone.load(std::memory_order_acquire))
      return;
    const Clock::time_point now = Clock::now();
    if (pane.TailShows(strMarker)) {
      last = now;
      nTakenIn = shared.nPrinted;
      bCaughtUp.store(true);
      QCoreApplication::quit();
    } else if (now - shared.printEnd >= kCatchUpLimit) {
      nTakenIn = LinesTakenIn(pane.Text());
      last = Clock::now();
      bGaveUp = true;
      QCoreApplication::quit();
    }
  });

  // The window hides itself a few seconds after it is shown; the display is measured shown.
  QTimer keepShown;
  keepShown.setInterval(1000);
  QObject::connect(&keepShown, &QTimer::timeout, [&] { pWindow->HideAfterMilliSec(5000); });

  QTimer::singleShot(0, [&] {
    keepShown.start();
    shared.start = Clock::now();
    lastTick = shared.start;
    lastTickTimes = ThreadTimes::Now();
    tick.start();
    shared.bStarted.store(true, std::memory_order_release);
    shared.bStarted.notify_all();
  });
  QApplication::exec();
  const Clock::time_point end = Clock::now();
  closeGap(end);  // a gap that lasted to the end of the run
  tick.stop();
  keepShown.stop();
  finisher.join();

  const long nSettledKiB = ResidentKiB();
  shared.bStopSampling = true;
  sampler.join();
  const long nPeakKiB =
      std::max(StatusKiB("VmHWM"), std::max(shared.nPeakSampledKiB.load(), nSettledKiB));

  const double dPrintSeconds = Seconds(shared.printEnd - shared.start);
  if (!bCaughtUp && !bGaveUp) {  // the pane stood still: how far it got, read now
    nTakenIn = LinesTakenIn(pane.Text());
    last = Clock::now();
  }
  const double dTotalSeconds = Seconds(last - shared.start);
  const double dCatchUpSeconds = Seconds(last - shared.printEnd);
  const double dRate = double(nTakenIn) / dTotalSeconds;
  const bool bEarly = shared.bOverMemory.load();
  char szEarly[128] = "";
  if (bEarly) {
    std::snprintf(szEarly, sizeof szEarly,
                  " (stopped early: the process grew past %.0f MiB)", KiBToMiB(nLimitKiB));
  }

  if (bCaughtUp) {
    std::printf(
        "window_display_rate: %d threads printed %llu lines in %.2f s%s (%.0f lines/s offered); "
        "the pane showed the last %.3f s after they stopped: %.0f lines/s | goal >=%.0f "
        "lines/s %s\n",
        kPrinters, static_cast<unsigned long long>(shared.nPrinted), dPrintSeconds, szEarly,
        double(shared.nPrinted) / dPrintSeconds, dCatchUpSeconds, dRate, kGoalLinesPerSecond,
        Verdict(dRate >= kGoalLinesPerSecond));
  } else {
    std::printf(
        "window_display_rate: %d threads printed %llu lines in %.2f s%s (%.0f lines/s offered); "
        "the pane had not caught up %.1f s after they stopped, having taken in about %llu: "
        "%.0f lines/s | goal >=%.0f lines/s %s\n",
        kPrinters, static_cast<unsigned long long>(shared.nPrinted), dPrintSeconds, szEarly,
        double(shared.nPrinted) / dPrintSeconds, dCatchUpSeconds,
        static_cast<unsigned long long>(nTakenIn), dRate, kGoalLinesPerSecond, Verdict(false));
  }
  std::printf(
      "window_event_loop_gap: longest away from the event loop while printing %.1f ms (on the "
      "CPU %.0f%% of it; it blocked %ld times and was preempted %ld times; most CPU time between "
      "two ticks %.1f ms; %llu ticks in %.1f s), %.1f ms while catching up | goal <=%.0f ms %s\n",
      Ms(maxGapPrinting), 100.0 * dMaxGapCpuShare, maxGapSwitches.nWaits,
      maxGapSwitches.nPreemptions, dMaxCpuInGapMs, static_cast<unsigned long long>(nTicks),
      Seconds(end - shared.start), Ms(maxGapCatchUp), kGoalGapMs,
      Verdict(Ms(maxGapPrinting) <= kGoalGapMs));
  const double dPeakMiB = KiBToMiB(nPeakKiB - nBaseKiB);
  std::printf(
      "window_display_memory: peak resident %.1f MiB above the process before the window%s "
      "(VmRSS sampled every %lld ms peaked at +%.1f MiB, +%.1f MiB at the end)%s | goal bounded "
      "<%.0f MiB %s\n",
      dPeakMiB, bPeakReset ? "" : " (VmHWM not reset: may include earlier peaks)",
      static_cast<long long>(kSampleInterval.count()),
      KiBToMiB(shared.nPeakSampledKiB.load() - nBaseKiB), KiBToMiB(nSettledKiB - nBaseKiB),
      szEarly, kGoalPeakMiB, Verdict(dPeakMiB < kGoalPeakMiB && !bEarly));

  pWindow.reset();
  platform::ui::PumpMessages();
  RunLongLineCases(dirs);
  return 0;
}
