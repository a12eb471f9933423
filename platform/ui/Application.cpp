#include "platform/ui/Application.h"

#include <filesystem>
#include <string>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include "platform/MessageBox.h"
#include "platform/WindowMessage.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/QtMessageBox.h"
#include "platform/ui/Wnd.h"

namespace platform::ui {
namespace {

// QApplication keeps references to argc and argv for its whole life, which for an application
// made by the layer is the rest of the process.
struct ApplicationArguments {
  int argc = 0;
  std::string strProgram;
  std::string strPlatformOption = "-platform";
  std::string strPlatform = "offscreen";
  char* argv[4] = {};
};

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void CreateApplication() {
  static ApplicationArguments args;
  std::error_code ec;
  args.strProgram = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (args.strProgram.empty()) args.strProgram = "quorinlog";
  args.argv[args.argc++] = args.strProgram.data();
  if (!HasDisplay()) {
    args.argv[args.argc++] = args.strPlatformOption.data();
    args.argv[args.argc++] = args.strPlatform.data();
  }
  new QApplication(args.argc, args.argv);  // lives as long as the process
}

LRESULT SendToWindow(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  return hWnd->SendMessage(nMsg, wParam, lParam);
}

bool IsThreadOfWindow(HWND hWnd) { return hWnd->IsWindowThread(); }

void InstallHandlers() {
  platform::SetWindowMessageHandlers({&SendToWindow, &IsThreadOfWindow});
  platform::SetMessageBoxHandler(&ShowMessageBoxOverQt);
  TrackFocus();
}

}  // namespace

bool EnsureApplication() {
  static QPointer<QCoreApplication> s_pInstalledFor;
  QCoreApplication* pApp = QCoreApplication::instance();
  if (!pApp) {
    CreateApplication();
    pApp = QCoreApplication::instance();
  }
  if (!qobject_cast<QApplication*>(pApp)) return false;
  if (s_pInstalledFor != pApp) {
    s_pInstalledFor = pApp;
    InstallHandlers();
  }
  return true;
}

void PumpMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Outside any event loop this is the loop, so objects deleted "later" go now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool PumpMessagesUntil(const std::function<bool()>& fnDone, std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  QTimer wake;  // wakes the wait for conditions that change without an event
  wake.start(5);
  while (!fnDone()) {
    if (deadline.hasExpired()) return fnDone();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

}  // namespace platform::ui
