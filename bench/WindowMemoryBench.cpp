// Resident memory that one log window (its engine with a pool of 32768 records, file output on,
// and its dialog with the history pane) adds to a process on the offscreen platform, measured as
// memory_engine measures an engine alone: VmRSS with the window minus VmRSS of the same process
// before it, once fresh (one message printed, shown in the pane and written to the log file) and
// once after more messages than the pool has records, in bursts of 8000 that the window takes in
// between them (the engine hands out the record returned last first, so such a load reuses about
// a burst's worth of records; memory_engine also measures a burst that takes every record, which
// adds the same to a window). The host is a desktop application:
// its Qt application and a window of its own are shown before the baseline, so that what any
// first window of a process brings with it (fonts, the style, the backing store, some 5 MiB here)
// counts as the host's and the figure is what the log window adds.
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/WindowBenchSupport.h"

namespace {

using namespace bench;

constexpr double kGoalMiB = 12.0;
constexpr int kBurst = 8000;
constexpr auto kWaitLimit = std::chrono::seconds(60);

// The window's thread handles what is left (the last paints) while the window is idle.
double MiBAbove(long nBaseKiB) {
  platform::ui::PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
  return KiBToMiB(ResidentKiB() - nBaseKiB);
}

QString PaneLine(int nOrder) { return QStringLiteral("order %1 filled at 0 units").arg(nOrder); }

}  // namespace

int main() {
  StartApplication();
  auto pHostWindow = std::make_unique<QWidget>();
  pHostWindow->resize(400, 300);
  pHostWindow->show();
  MiBAbove(0);  // the host window is painted
  WindowDirs dirs;
  EngineLogFiles engineFiles;
  const long nBaseKiB = ResidentKiB();

  auto pWindow = std::make_unique<CDlgLogWindow>(L"Bench", nullptr);
  dirs.Open(*pWindow);
  const PaneReader pane(*pWindow);
  const std::string strLogFile = engineFiles.FindNew();
  if (strLogFile.empty()) {
    std::fprintf(stderr, "the log window's engine has no log file\n");
    return 1;
  }
  LineCounter counter(strLogFile);
  // The five banner lines are logged as the window starts.
  std::uint64_t nLogged = 5;

  // Waits, running the window's event loop, until the pane shows the message numbered nOrder (the
  // last one printed) and the log file holds every line logged so far.
  const auto waitFor = [&](int nOrder) {
    const QString strLine = PaneLine(nOrder);
    if (!platform::ui::PumpMessagesUntil(
            [&] { return counter.Count() >= nLogged && pane.TailShows(strLine); }, kWaitLimit)) {
      std::fprintf(stderr, "the window fell behind: %llu of %llu lines logged\n",
                   static_cast<unsigned long long>(counter.Count()),
                   static_cast<unsigned long long>(nLogged));
      std::exit(1);
    }
  };

  pWindow->Printf(kOurFormat, 0, 0);
  ++nLogged;
  waitFor(0);
  const double dFreshMiB = MiBAbove(nBaseKiB);

  // More messages than the pool has records, in bursts that the writer and the pane take in
  // before the next one.
  int nOrder = 1;
  while (nOrder < int(kPoolSize) + kBurst) {
    for (int i = 0; i < kBurst; ++i, ++nOrder, ++nLogged) pWindow->Printf(kOurFormat, nOrder, 0);
    waitFor(nOrder - 1);
  }
  const double dCycledMiB = MiBAbove(nBaseKiB);

  std::printf(
      "memory_window: one log window (engine pool %u, dialog and pane) adds %.1f MiB fresh, "
      "%.1f MiB after %d messages in bursts of %d | goal <%.0f MiB %s\n",
      kPoolSize, dFreshMiB, dCycledMiB, nOrder, kBurst, kGoalMiB,
      Verdict(dFreshMiB < kGoalMiB && dCycledMiB < kGoalMiB));

  pWindow.reset();
  pHostWindow.reset();
  platform::ui::PumpMessages();
  return 0;
}
