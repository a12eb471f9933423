#include "platform/ui/Application.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "platform/MessageBox.h"
#include "platform/UnloadCheck.h"
#include "platform/WindowMessage.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/QtMessageBox.h"
#include "platform/ui/Wnd.h"

namespace platform::ui {
namespace {

// QApplication keeps references to argc and argv for its whole life.
struct ApplicationArguments {
  int argc = 0;
  std::string strProgram;
  std::string strPlatformOption = "-platform";
  std::string strPlatform = "offscreen";
  char* argv[4] = {};
};

// An application that the layer made for a host without one, with the arguments it refers to.
// Both are on the heap and only a plain pointer refers to them: when the application has to
// outlive the layer (the shared library unloaded while a window still exists), its arguments
// outlive it too.
struct OwnApplication {
  ApplicationArguments args;
  QPointer<QApplication> pApp;  // null once someone else has destroyed it
};
OwnApplication* g_pOwnApplication = nullptr;

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void CreateApplication() {
  platform::ArmUnloadCheck();
  // An application of ours that the host destroyed has left only its arguments.
  delete std::exchange(g_pOwnApplication, nullptr);
  auto pOwn = std::make_unique<OwnApplication>();
  ApplicationArguments& args = pOwn->args;
  std::error_code ec;
  args.strProgram = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (args.strProgram.empty()) args.strProgram = "quorinlog";
  args.argv[args.argc++] = args.strProgram.data();
  if (!HasDisplay()) {
    args.argv[args.argc++] = args.strPlatformOption.data();
    args.argv[args.argc++] = args.strPlatform.data();
  }
  pOwn->pApp = new QApplication(args.argc, args.argv);
  g_pOwnApplication = pOwn.release();
}

LRESULT SendToWindow(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam,
                     platform::SendCancellation* pCancel) {
  return hWnd->SendMessage(nMsg, wParam, lParam, pCancel);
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

bool DestroyOwnApplication() {
  OwnApplication* pOwn = g_pOwnApplication;
  if (!pOwn) return true;
  if (QApplication* pApp = pOwn->pApp.data()) {
    // Only the application's own thread may destroy it, and not while an event loop of that
    // thread runs on it; and every widget needs it for as long as the widget lives.
    QThread* pThread = pApp->thread();
    if (pThread != QThread::currentThread() || pThread->loopLevel() > 0 ||
        !QApplication::allWidgets().isEmpty()) {
      return false;
    }
    delete pApp;
  }
  delete pOwn;
  g_pOwnApplication = nullptr;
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
