// The demo host: a log window with log and configuration directories of its own, four threads
// printing for a few seconds with and without codes, and at the end where the log file is and its
// last lines. With a display the window appears; without one it runs on the offscreen platform.
//
//   quorinlog_demo [--seconds N] [--screenshot file.png]
#include <QImage>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/LogEngine.h"
#include "platform/Text.h"
#include "platform/ui/Application.h"
#include "window/DlgLogWindow.h"

namespace fs = std::filesystem;

namespace {

fs::path ExecutableDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The demo's own directories beside the executable, with a sample settings file.
void PrepareDirectories(const fs::path& logDir, const fs::path& configDir) {
  fs::create_directories(logDir);
  fs::create_directories(configDir);
  std::ofstream(configDir / "QuorinLog.ini") << "; QuorinLog demo settings\n"
                                                "[General]\n"
                                                "Prefix Time Stamp=0\n"
                                                "Auto Conceal Time=5000\n"
                                                "LOG_LEVEL=255\n";
}

// The engine writes its file in its own default log directory, beside the executable.
fs::path NewestEngineLog() {
  fs::path newest;
  const fs::path dir = ExecutableDir() / "Log";
  if (!fs::exists(dir)) return newest;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string strName = entry.path().filename().string();
    if (strName.rfind("Vantrelle_", 0) == 0 &&
        (newest.empty() || fs::last_write_time(entry) > fs::last_write_time(newest)))
      newest = entry.path();
  }
  return newest;
}

void PrintTail(const fs::path& path, std::size_t nLines) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string strLine; std::getline(in, strLine);) lines.push_back(strLine);
  for (std::size_t i = lines.size() > nLines ? lines.size() - nLines : 0; i < lines.size(); ++i)
    std::printf("  %s\n", lines[i].c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int nSeconds = 3;
  const char* szScreenshot = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) nSeconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--screenshot") == 0) szScreenshot = argv[i + 1];
  }

  const fs::path demoDir = ExecutableDir() / "demo-data";
  PrepareDirectories(demoDir / "logs", demoDir / "config");

  CDlgLogWindow window(L"Demo", nullptr);
  window.SetLogPath(platform::FromUtf8((demoDir / "logs").string()),
                    platform::FromUtf8((demoDir / "config").string()));
  window.Printf(L"%s started with %d worker threads\n", L"QuorinLog demo", 4);

  constexpr int kCodes[] = {LOGLEVEL_NORMAL, LOGLEVEL_WARNING, LOGLEVEL_ERROR, 0,
                            static_cast<int>(0x80004005u)};
  std::atomic<bool> bStop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&window, &bStop, &kCodes, t] {
      for (int n = 0; !bStop; ++n) {
        if (n % 3 == 0) {
          window.Printf(kCodes[(t + n) % 5], L"worker %d: order %d filled at %d units\n", t, n,
                        100 + n);
        } else {
          window.Printf(L"worker %d: heartbeat %d, queue depth %d\n", t, n, (n * 7) % 13);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 40 * t));
      }
    });
  }

  const auto start = std::chrono::steady_clock::now();
  bool bShot = false;
  platform::ui::PumpMessagesUntil(
      [&] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (szScreenshot && !bShot && elapsed > std::chrono::milliseconds(1500)) {
          window.GetWidget()->grab().save(szScreenshot);
          bShot = true;
        }
        return elapsed > std::chrono::seconds(nSeconds);
      },
      std::chrono::seconds(nSeconds + 5));
  bStop = true;
  for (auto& worker : workers) worker.join();
  window.Printf(L"%s\n", L"demo done");
  platform::ui::PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(200));

  const fs::path logFile = NewestEngineLog();
  std::printf("log window settings: %s\n", (demoDir / "config" / "QuorinLog.ini").c_str());
  std::printf("log file: %s\nits last lines:\n", logFile.c_str());
  if (!logFile.empty()) PrintTail(logFile, 8);
  if (szScreenshot) std::printf("screenshot: %s\n", szScreenshot);
  return 0;
}
