// A Qt Widgets application that uses a log window: it owns its QApplication and main window, whose
// tool window the log window is, routes Qt's messages into the log window, logs a few of its own,
// and shows the log window again from "View > Log Window" after it hid itself. With a display its
// windows appear; without one it runs on the offscreen platform.
//
//   quorinlog_qt_demo [--quit-after MS] [--show-log-after MS] [--dock]
//
// --quit-after ends it after MS milliseconds, as a smoke test does; --show-log-after triggers
// "View > Log Window" itself after MS milliseconds, as a person would once the log window hid.
// --dock puts the log window in a dock of the main window instead, where it never hides itself.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "window/LogWindowQt.h"

namespace fs = std::filesystem;

namespace {

Q_LOGGING_CATEGORY(lcNet, "demo.net")

fs::path ExecutableDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The demo's own directories beside the executable; its log window hides after a second.
void PrepareDirectories(const fs::path& logDir, const fs::path& configDir) {
  fs::create_directories(logDir);
  fs::create_directories(configDir);
  std::ofstream(configDir / "QuorinLog.ini") << "; QuorinLog Qt demo settings\n"
                                                "[General]\n"
                                                "Prefix Time Stamp=1\n"
                                                "Auto Conceal Time=1000\n"
                                                "LOG_LEVEL=255\n";
}

CString Wide(const fs::path& path) { return QString::fromStdString(path.string()).toStdWString(); }

// The engine writes its file in its own default log directory, beside the executable.
fs::path NewestEngineLog() {
  fs::path newest;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ExecutableDir() / "Log", ec)) {
    if (entry.path().filename().string().starts_with("Vantrelle_") &&
        (newest.empty() || fs::last_write_time(entry) > fs::last_write_time(newest))) {
      newest = entry.path();
    }
  }
  return newest;
}

// A display to show windows on, or a platform that the user chose.
bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The value after szOption on the command line, or nDefault.
int OptionValue(const QStringList& args, const char* szOption, int nDefault) {
  const qsizetype nAt = args.indexOf(QString::fromLatin1(szOption));
  return nAt >= 0 && nAt + 1 < args.size() ? args[nAt + 1].toInt() : nDefault;
}

}  // namespace

int main(int argc, char** argv) {
  // Without any display Qt's default platform cannot start and ends the process: as the log
  // window's own application does for a host without one, the demo runs on "offscreen" then.
  if (!HasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  const int nQuitAfterMs = OptionValue(args, "--quit-after", -1);
  const int nShowLogAfterMs = OptionValue(args, "--show-log-after", -1);
  const bool bDock = args.contains(QStringLiteral("--dock"));

  const fs::path demoDir = ExecutableDir() / "qt-demo-data";
  PrepareDirectories(demoDir / "logs", demoDir / "config");

  QMainWindow mainWindow;
  mainWindow.setWindowTitle(QStringLiteral("QuorinLog Qt demo"));
  mainWindow.setCentralWidget(new QLabel(
      QStringLiteral("Qt's messages go to the log window.\n"
                     "View > Log Window shows it again after it hid itself."),
      &mainWindow));
  mainWindow.resize(420, 160);

  // Created after the application, destroyed before it; a tool window of the main window: above
  // it, out of the task bar, hidden with it.
  auto pLogWindow = std::make_unique<CDlgLogWindow>(L"QtDemo", &mainWindow);
  pLogWindow->SetLogPath(Wide(demoDir / "logs"), Wide(demoDir / "config"));
  pLogWindow->RouteQtMessages();
  QDockWidget* pDock = nullptr;
  if (bDock) {
    pDock = new QDockWidget(QStringLiteral("Log Window"), &mainWindow);
    pDock->setWidget(quorinlog::LogWindowWidget(*pLogWindow));
    mainWindow.addDockWidget(Qt::BottomDockWidgetArea, pDock);
    mainWindow.resize(640, 480);
  }

  QMenu* pFileMenu = mainWindow.menuBar()->addMenu(QStringLiteral("&File"));
  QObject::connect(pFileMenu->addAction(QStringLiteral("&Quit")), &QAction::triggered, &app,
                   &QApplication::quit);
  QMenu* pLogMenu = mainWindow.menuBar()->addMenu(QStringLiteral("&Log"));
  QObject::connect(pLogMenu->addAction(QStringLiteral("&Warning")), &QAction::triggered,
                   [] { qCWarning(lcNet, "connection to %s lost", "example.org:8080"); });
  QMenu* pViewMenu = mainWindow.menuBar()->addMenu(QStringLiteral("&View"));
  QAction* pShowLog = pViewMenu->addAction(QStringLiteral("&Log Window"));
  QObject::connect(pShowLog, &QAction::triggered, [pWindow = pLogWindow.get(), pDock] {
    const bool bWasVisible = pWindow->ShowWindow(SW_SHOW) && (!pDock || pDock->isVisible());
    if (pDock) pDock->show();
    std::printf("View > Log Window: the log window %s\n",
                bWasVisible ? "was showing already" : "shows again");
    std::fflush(stdout);
  });
  mainWindow.show();

  qInfo("%s started", "QuorinLog Qt demo");
  qDebug() << "arguments:" << args;
  qCInfo(lcNet) << "connected to" << "example.org:8080";
  qCWarning(lcNet, "reply took %d ms, more than the %d ms allowed", 1250, 1000);
  // The host's own lines: a QString as it stands, and leveled lines that the file and syslog
  // carry at their level.
  pLogWindow->Printf(QStringLiteral("a line printed by the host itself, 100% of it"));
  pLogWindow->Log(LOGLEVEL_WARNING, QString("%1 of %2 mirrors answered").arg(2).arg(3));
  pLogWindow->Print(LOGLEVEL_INFO, "main window {} at {}x{}", mainWindow.windowTitle(),
                    mainWindow.width(), mainWindow.height());

  if (nShowLogAfterMs >= 0) QTimer::singleShot(nShowLogAfterMs, pShowLog, &QAction::trigger);
  if (nQuitAfterMs >= 0) {
    QTimer::singleShot(nQuitAfterMs, &app, [] {
      qInfo("%s", "quitting");
      QApplication::quit();
    });
  }
  const int nResult = QApplication::exec();

  // Its destruction gives Qt its handler back and writes what the log still holds.
  pLogWindow.reset();
  const fs::path logFile = NewestEngineLog();
  std::printf("log window settings: %s\nlog file: %s\nits lines:\n",
              (demoDir / "config" / "QuorinLog.ini").c_str(), logFile.c_str());
  std::ifstream in(logFile);
  for (std::string strLine; std::getline(in, strLine);) {
    if (strLine.ends_with('\r')) strLine.pop_back();
    std::printf("  %s\n", strLine.c_str());
  }
  return nResult;
}
