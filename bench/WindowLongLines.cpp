#include "bench/WindowLongLines.h"

#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalTurnMs = 50;
// After the last line shows, the loop runs on this long, so that the paint that follows the last
// edit counts too.
constexpr auto kSettleTime = std::chrono::milliseconds(300);
constexpr auto kShowLimit = std::chrono::seconds(60);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Words and digits rather than one repeated letter, so that the text view shapes and breaks the
// line the way it would a real one.
CString MakeText(std::size_t nChars) {
  static constexpr std::wstring_view kPattern = L"order 271828 filled at 314159 units; ";
  CString strText;
  strText.reserve(nChars);
  while (strText.size() < nChars) {
    strText.append(kPattern.substr(0, std::min(kPattern.size(), nChars - strText.size())));
  }
  return strText;
}

// The longest time between two ticks of a 1 ms timer on the calling thread, and the thread's CPU
// time in that gap (work, as opposed to waiting for a core).
class TurnMeter {
 public:
  TurnMeter() {
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(1);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    m_last = Clock::now();
    m_dLastCpuMs = ThreadCpuMs();
    m_tick.start();
  }
  void Stop() {
    Tick();
    m_tick.stop();
  }
  Clock::duration Longest() const { return m_longest; }
  double LongestCpuMs() const { return m_dLongestCpuMs; }

 private:
  void Tick() {
    const Clock::time_point now = Clock::now();
    const double dCpuMs = ThreadCpuMs();
    if (now - m_last > m_longest) {
      m_longest = now - m_last;
      m_dLongestCpuMs = dCpuMs - m_dLastCpuMs;
    }
    m_last = now;
    m_dLastCpuMs = dCpuMs;
  }

  QTimer m_tick;
  Clock::time_point m_last;
  double m_dLastCpuMs = 0;
  Clock::duration m_longest{};
  double m_dLongestCpuMs = 0;
};

}  // namespace

void RunLongLineCase(const WindowDirs& dirs, const LongLineCase& c) {
  const CString strText = MakeText(c.nChars);
  const CString strMarker = L"long lines done";

  auto pWindow = std::make_unique<CDlgLogWindow>(L"Bench", nullptr);
  dirs.Open(*pWindow);
  const PaneReader pane(*pWindow);
  platform::ui::PumpMessagesUntil([&] { return !pane.Text().isEmpty(); },
                                  std::chrono::seconds(10));
  platform::ui::PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
  const long nBaseKiB = ResidentKiB();
  const bool bPeakReset = ResetPeakResident();

  TurnMeter meter;
  std::atomic<bool> bStart{false};
  Clock::time_point start;
  Clock::time_point printEnd;  // written before the marker is printed
  std::thread printer([&] {
    bStart.wait(false);
    for (int i = 0; i < c.nLines; ++i) pWindow->Printf(L"%s\n", strText.c_str());
    printEnd = Clock::now();
    pWindow->Printf(L"%s\n", strMarker.c_str());
  });

  // The loop is turned by hand: once the display run has quit QApplication::exec, the exec of a
  // QEventLoop returns at once in this process.
  bool bShown = false;
  Clock::time_point shown;
  const QString strMarkerText = QString::fromStdWString(strMarker);
  const QMetaObject::Connection watch =
      QObject::connect(pane.Document(), &QTextDocument::contentsChanged, [&] {
        if (bShown || !pane.TailShows(strMarkerText)) return;
        bShown = true;
        shown = Clock::now();
      });
  QTimer keepShown;  // the window hides itself a few seconds after it is shown
  keepShown.setInterval(1000);
  QObject::connect(&keepShown, &QTimer::timeout, [&] { pWindow->HideAfterMilliSec(5000); });
  keepShown.start();
  meter.Start();
  start = Clock::now();
  bStart = true;
  bStart.notify_all();
  platform::ui::PumpMessagesUntil(
      [&] { return bShown && Clock::now() - shown >= kSettleTime; },
      std::chrono::duration_cast<std::chrono::milliseconds>(kShowLimit));
  QObject::disconnect(watch);
  meter.Stop();
  keepShown.stop();
  printer.join();

  const long nPeakKiB = std::max(StatusKiB("VmHWM"), ResidentKiB());
  const long nAfterKiB = ResidentKiB();
  const double dLongestMs = Ms(meter.Longest());
  char szShown[96] = "the last line never showed";
  if (bShown) {
    std::snprintf(szShown, sizeof szShown, "the last shown %.0f ms after the first Printf",
                  Ms(shown - start));
  }
  std::printf(
      "window_long_lines: %d lines of %zu characters (printing took %.0f ms, %s): longest turn "
      "%.1f ms (%.1f ms of it on the CPU); memory peak +%.1f MiB%s, +%.1f MiB once shown | goal "
      "<=%.0f ms %s\n",
      c.nLines, c.nChars, Ms(printEnd - start), szShown, dLongestMs, meter.LongestCpuMs(),
      KiBToMiB(nPeakKiB - nBaseKiB), bPeakReset ? "" : " (VmHWM not reset)",
      KiBToMiB(nAfterKiB - nBaseKiB), kGoalTurnMs,
      Verdict(bShown && dLongestMs <= kGoalTurnMs));
  std::fflush(stdout);

  pWindow.reset();
  platform::ui::PumpMessages();
}

}  // namespace bench
