// Qt's messages in a log window: one message handler for the process, on top of Qt's while some
// window takes the messages, which shows and logs each message in that window and hands it on to
// the handler that was there before.
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <thread>

#include "platform/LocalTime.h"
#include "window/DlgLogWindow.h"

namespace {

// Route changes, one at a time. The handler never takes it.
constinit std::mutex g_mtxRoute;
// The window that takes the messages; null: none, the handler only hands them on.
constinit std::atomic<CDlgLogWindow*> g_pWindow{nullptr};
// The handler that was on top before the bridge's: never the bridge's own.
constinit std::atomic<QtMessageHandler> g_pfnPrevious{nullptr};
constinit std::atomic<bool> g_bCallPrevious{true};
// Handlers between their look at g_pWindow and their last use of the window they found there: a
// window stops taking messages, then waits for this to fall to zero before it may go.
constinit std::atomic<int> g_nWindowUsers{0};

// How deep in the bridge's handler this thread is, and whether it is counted in g_nWindowUsers.
// Plain values without destructors, as every thread_local of the library (see
// platform/ThreadScratch.h).
constinit thread_local int t_nDepth = 0;
constinit thread_local bool t_bUsesWindow = false;

class DepthScope {
 public:
  DepthScope() { ++t_nDepth; }
  ~DepthScope() { --t_nDepth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

// Sequentially consistent on both sides: either a handler's look at g_pWindow comes after the
// window was taken away, or the route change that takes it away sees the handler counted.
class WindowUse {
 public:
  WindowUse() {
    g_nWindowUsers.fetch_add(1, std::memory_order_seq_cst);
    t_bUsesWindow = true;
  }
  ~WindowUse() {
    t_bUsesWindow = false;
    g_nWindowUsers.fetch_sub(1, std::memory_order_seq_cst);
    g_nWindowUsers.notify_all();
  }
  WindowUse(const WindowUse&) = delete;
  WindowUse& operator=(const WindowUse&) = delete;
};

UINT LevelOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return LOGLEVEL_DEBUG;
    case QtInfoMsg:
      return LOGLEVEL_INFO;
    case QtWarningMsg:
      return LOGLEVEL_WARNING;
    case QtCriticalMsg:
    case QtFatalMsg:
      return LOGLEVEL_ERROR;
  }
  return LOGLEVEL_ERROR;  // a kind of message that a later Qt may add
}

CString MessageText(const QMessageLogContext& context, const QString& strMessage) {
  const char* szCategory = context.category;
  if (!szCategory || std::strcmp(szCategory, "default") == 0) {
    return strMessage.toStdWString();
  }
  return (QStringLiteral("[") + QString::fromUtf8(szCategory) + QStringLiteral("] ") + strMessage)
      .toStdWString();
}

}  // namespace

// The handler and the route changes; a friend of the window, whose printing it uses.
class CQtMessageRoute {
 public:
  static void Route(CDlgLogWindow* pWindow, bool bCallPrevious);
  static void Stop(const CDlgLogWindow* pWindow);
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& strMessage);

 private:
  static void WaitForWindowUsers();
};

void CQtMessageRoute::Route(CDlgLogWindow* pWindow, bool bCallPrevious) {
  const std::lock_guard lock(g_mtxRoute);
  const QtMessageHandler pfnTop = qInstallMessageHandler(&CQtMessageRoute::Handle);
  if (pfnTop != &CQtMessageRoute::Handle) g_pfnPrevious.store(pfnTop, std::memory_order_release);
  g_bCallPrevious.store(bCallPrevious, std::memory_order_relaxed);
  CDlgLogWindow* pReplaced = g_pWindow.exchange(pWindow, std::memory_order_seq_cst);
  // The window taken over from may be destroyed as soon as this returns, and its destruction does
  // not wait: it no longer takes the messages.
  if (pReplaced && pReplaced != pWindow) WaitForWindowUsers();
}

void CQtMessageRoute::Stop(const CDlgLogWindow* pWindow) {
  const std::lock_guard lock(g_mtxRoute);
  if (g_pWindow.load(std::memory_order_seq_cst) != pWindow) return;
  g_pWindow.store(nullptr, std::memory_order_seq_cst);
  // Qt gets its previous handler back, unless the host put another on top meanwhile: that one
  // stays, and should it hand messages on to the bridge, they go on to the previous handler.
  const QtMessageHandler pfnTop =
      qInstallMessageHandler(g_pfnPrevious.load(std::memory_order_acquire));
  if (pfnTop != &CQtMessageRoute::Handle) qInstallMessageHandler(pfnTop);
  WaitForWindowUsers();
}

void CQtMessageRoute::WaitForWindowUsers() {
  // This thread's own use, when a route changes from inside the handler, cannot end while it
  // waits.
  const int nOwn = t_bUsesWindow ? 1 : 0;
  for (int n = g_nWindowUsers.load(std::memory_order_seq_cst); n > nOwn;
       n = g_nWindowUsers.load(std::memory_order_seq_cst)) {
    g_nWindowUsers.wait(n, std::memory_order_seq_cst);
  }
}

void CQtMessageRoute::Handle(QtMsgType type, const QMessageLogContext& context,
                             const QString& strMessage) {
  QtMessageHandler pfnPrevious = g_pfnPrevious.load(std::memory_order_acquire);
  // Only while the first route puts the handler on top: Qt has always a handler to give back,
  // which the route keeps in its very next step.
  while (!pfnPrevious) {
    std::this_thread::yield();
    pfnPrevious = g_pfnPrevious.load(std::memory_order_acquire);
  }
  if (t_nDepth > 0) {
    // Raised while this thread is in the bridge already: by the window's own work on a message,
    // or by a previous handler that hands messages back to the bridge. The window never sees it,
    // so nothing recurses into the window or waits for a lock this thread holds; only the previous
    // handler does, one level down, so that no chain of handlers goes round for ever.
    if (t_nDepth == 1) {
      const DepthScope nested;
      pfnPrevious(type, context, strMessage);
    }
    return;
  }
  const DepthScope scope;
  bool bCallPrevious = true;
  {
    const WindowUse use;
    if (CDlgLogWindow* pWindow = g_pWindow.load(std::memory_order_seq_cst)) {
      bCallPrevious = g_bCallPrevious.load(std::memory_order_relaxed);
      try {
        pWindow->PrintLeveledMessage(LevelOf(type), MessageText(context, strMessage));
        // Qt ends the process once the handlers return, and the previous handler may end it
        // sooner: the message is on disk first.
        if (type == QtFatalMsg) pWindow->Flush();
      } catch (...) {
        // Out of memory: the message still reaches the previous handler.
      }
    }
  }
  if (bCallPrevious) pfnPrevious(type, context, strMessage);
}

void CDlgLogWindow::RouteQtMessages(bool bCallPrevious) {
  CQtMessageRoute::Route(this, bCallPrevious);
}

void CDlgLogWindow::StopRoutingQtMessages() { CQtMessageRoute::Stop(this); }

void CDlgLogWindow::PrintLeveledMessage(UINT nLevel, CString strMessage) {
  // A line of its own in the pane and in the file, as Qt's own handler prints it. Like the
  // engine's "%s", the text ends at a NUL.
  strMessage.resize(std::wcslen(strMessage.c_str()));
  if (!strMessage.ends_with(L'\n')) strMessage += L'\n';
  const SYSTEMTIME st = platform::GetLocalTime();
  ShowDisplayText(MakeDisplayPrefix(st, false), strMessage, false);
  m_LogEngine.Log(nLevel, L"%s", strMessage.c_str());
}
