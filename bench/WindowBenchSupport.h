// Shared pieces of the log window's benchmarks: the offscreen application, a window started on
// scratch log and configuration directories, the text its history pane shows, the memory figures
// of /proc/self/status, and removing the log files that the window's engine leaves beside the
// executable.
#pragma once

#include <QApplication>
#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "bench/engine/BenchSupport.h"
#include "platform/Text.h"
#include "platform/ui/Application.h"
#include "window/DlgLogWindow.h"

namespace bench {

// The Qt application that the host owns, on the offscreen platform unless the caller chose one.
// A benchmark that cannot show widgets measures nothing.
inline void StartApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!platform::ui::EnsureApplication()) {
    std::fprintf(stderr, "no Qt application that can show widgets\n");
    std::exit(1);
  }
  platform::ui::PumpMessages();
}

// Starts VmHWM again from the current resident size, so that the peak belongs to what follows;
// false when the kernel refuses (the peak then includes what came before).
inline bool ResetPeakResident() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
  clearRefs.flush();
  return static_cast<bool>(clearRefs);
}

inline double KiBToMiB(long nKiB) { return double(nKiB) / 1024.0; }

// The log files of the window's engine, which writes them in "Log" beside the executable. Those
// that appear during the benchmark are removed at the end, with the directory when it was made
// for them.
class EngineLogFiles {
 public:
  EngineLogFiles() : m_dir(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Log") {
    m_bDirExisted = std::filesystem::exists(m_dir);
    if (m_bDirExisted) m_setBefore = List();
  }
  ~EngineLogFiles() { RemoveNew(); }
  EngineLogFiles(const EngineLogFiles&) = delete;
  EngineLogFiles& operator=(const EngineLogFiles&) = delete;

  // The newest file that was not there before; empty when there is none yet.
  std::string FindNew() const {
    std::filesystem::path newest;
    for (const std::string& strPath : List()) {
      if (m_setBefore.count(strPath)) continue;
      if (newest.empty() ||
          std::filesystem::last_write_time(strPath) > std::filesystem::last_write_time(newest))
        newest = strPath;
    }
    return newest.string();
  }

  // Removes what the benchmark's windows wrote; call once they are gone.
  void RemoveNew() {
    std::error_code ec;
    for (const std::string& strPath : List()) {
      if (!m_setBefore.count(strPath)) std::filesystem::remove(strPath, ec);
    }
    if (!m_bDirExisted && std::filesystem::is_empty(m_dir, ec)) std::filesystem::remove(m_dir, ec);
  }

 private:
  std::set<std::string> List() const {
    std::set<std::string> setFiles;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir, ec)) {
      if (entry.path().extension() == ".log") setFiles.insert(entry.path().string());
    }
    return setFiles;
  }

  std::filesystem::path m_dir;
  bool m_bDirExisted = false;
  std::set<std::string> m_setBefore;
};

// A scratch log directory and a configuration directory whose settings file asks for numbered
// lines, the longest display time and every level.
class WindowDirs {
 public:
  WindowDirs() {
    std::filesystem::create_directories(LogDir());
    std::filesystem::create_directories(ConfigDir());
    std::ofstream(ConfigDir() + "/QuorinLog.ini") << "[General]\n"
                                                     "Prefix Time Stamp=0\n"
                                                     "Auto Conceal Time=5000\n"
                                                     "LOG_LEVEL=255\n";
  }
  std::string LogDir() const { return m_scratch.Path() + "/logs"; }
  std::string ConfigDir() const { return m_scratch.Path() + "/config"; }

  // Creates, starts and shows the window on these directories.
  void Open(CDlgLogWindow& window) const {
    window.SetLogPath(platform::FromUtf8(LogDir()), platform::FromUtf8(ConfigDir()));
    if (!window.GetSafeHwnd()) {
      std::fprintf(stderr, "the log window did not start\n");
      std::exit(1);
    }
  }

 private:
  ScratchDir m_scratch;
};

// What the history pane of a window shows: the text widget among the dialog's children.
class PaneReader {
 public:
  explicit PaneReader(CDlgLogWindow& window) {
    QWidget* pDialog = window.GetWidget();
    if (pDialog) {
      m_pPlain = pDialog->findChild<QPlainTextEdit*>();
      if (!m_pPlain) m_pRich = pDialog->findChild<QTextEdit*>();
    }
    if (!m_pPlain && !m_pRich) {
      std::fprintf(stderr, "the log window shows no text pane\n");
      std::exit(1);
    }
  }

  QString Text() const { return m_pPlain ? m_pPlain->toPlainText() : m_pRich->toPlainText(); }
  // Whether one of the last few lines holds strText: cheap enough to ask on every change.
  bool TailShows(const QString& strText) const {
    constexpr int kTailLines = 3;
    QTextBlock block = Document()->lastBlock();
    for (int i = 0; i < kTailLines && block.isValid(); ++i, block = block.previous()) {
      if (block.text().contains(strText)) return true;
    }
    return false;
  }
  QTextDocument* Document() const {
    return m_pPlain ? m_pPlain->document() : m_pRich->document();
  }

 private:
  QPlainTextEdit* m_pPlain = nullptr;
  QTextEdit* m_pRich = nullptr;
};

}  // namespace bench
