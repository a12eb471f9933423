// Qt's messages in a log window: one message handler for the process, on top of Qt's while some
// window takes the messages, which shows and logs each message in that window and hands it on to
// the handler that was there before.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <thread>

#include "platform/KeepLoaded.h"
#include "platform/LocalTime.h"
#include "window/DlgLogWindow.h"

namespace {

// Route changes, one at a time. The handler never takes it.
constinit std::mutex g_mtxRoute;
// The window that takes the messages; null: none, the handler only hands them on.
constinit std::atomic<CDlgLogWindow*> g_pWindow{nullptr};
constinit std::atomic<bool> g_bCallPrevious{true};

// Where the bridge's handler stands in Qt's chain of handlers. Each route that finds another
// handler on top puts the bridge's above it, and the handler found there is kept, bottom first.
// A handler that the host installs above the bridge's and that hands its messages on to the
// bridge keeps it in the chain even after routing stops, so a later route puts the bridge in a
// second place: the outer call takes the upper place, a call that comes back through the host's
// handler the one below it, so that every handler of the chain gets each message once. An entry
// is never cleared, only the count goes down: a handler that has just left Qt still finds the
// handler below it.
constexpr int kMaxPlaces = 16;
constinit std::atomic<QtMessageHandler> g_apfnBelow[kMaxPlaces]{};
constinit std::atomic<int> g_nPlaces{0};

// Handlers between their look at g_pWindow and their last use of the window they found there: a
// window stops taking messages, then waits for this to fall to zero before it may go.
constinit std::atomic<int> g_nWindowUsers{0};

// Whether Qt may end the process after a warning or a critical (QT_FATAL_WARNINGS,
// QT_FATAL_CRITICALS): once seen set, kept, since Qt reads each variable once.
constinit std::atomic<bool> g_bFatalWarnings{false};
constinit std::atomic<bool> g_bFatalCriticals{false};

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

// Qt counts the warnings (criticals) down from the variable's value, read once, and ends the
// process at the one that reaches zero: a number counts from the process's start, 0 and negative
// numbers never end it, any other text ends it at the first. The bridge cannot count along, as
// Qt counts messages that never reach it (raised before the route, inside a handler, or held back
// by a handler above the bridge's), so while the variable may make one fatal, every one is
// treated as fatal.
bool MakesOneFatal(const char* szVariable) {
  const QByteArray value = qgetenv(szVariable);
  if (value.isEmpty()) return false;
  bool bNumber = false;
  const int nCount = value.toInt(&bNumber, 0);
  return !bNumber || nCount > 0;
}

bool MayBeFatal(std::atomic<bool>& bFatal, const char* szVariable) {
  if (bFatal.load(std::memory_order_relaxed)) return true;
  if (!MakesOneFatal(szVariable)) return false;
  bFatal.store(true, std::memory_order_relaxed);
  return true;
}

// Whether Qt may end the process once the handlers have this message.
bool MayEndTheProcess(QtMsgType type) {
  switch (type) {
    case QtFatalMsg:
      return true;
    case QtCriticalMsg:
      return MayBeFatal(g_bFatalCriticals, "QT_FATAL_CRITICALS");
    case QtWarningMsg:
      return MayBeFatal(g_bFatalWarnings, "QT_FATAL_WARNINGS");
    case QtDebugMsg:
    case QtInfoMsg:
      break;
  }
  return false;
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
  if (pfnTop != &CQtMessageRoute::Handle) {
    const int nPlaces = g_nPlaces.load(std::memory_order_relaxed);
    if (nPlaces < kMaxPlaces) {
      g_apfnBelow[nPlaces].store(pfnTop, std::memory_order_release);
      g_nPlaces.store(nPlaces + 1, std::memory_order_release);
    } else {
      // Every place is taken (a host that put its handler above the bridge's and went that many
      // times): the top one is reused, so that the outer call still reaches the handler below.
      g_apfnBelow[kMaxPlaces - 1].store(pfnTop, std::memory_order_release);
    }
  }
  // Qt may have read them already, and the host may change them later.
  MayBeFatal(g_bFatalWarnings, "QT_FATAL_WARNINGS");
  MayBeFatal(g_bFatalCriticals, "QT_FATAL_CRITICALS");
  g_bCallPrevious.store(bCallPrevious, std::memory_order_relaxed);
  CDlgLogWindow* pReplaced = g_pWindow.exchange(pWindow, std::memory_order_seq_cst);
  // The window taken over from may be destroyed as soon as this returns, and its destruction does
  // not wait: it no longer takes the messages.
  if (pReplaced && pReplaced != pWindow) WaitForWindowUsers();
}

void CQtMessageRoute::Stop(const CDlgLogWindow* pWindow) {
  bool bStillInChain = false;
  {
    const std::lock_guard lock(g_mtxRoute);
    if (g_pWindow.load(std::memory_order_seq_cst) != pWindow) return;
    g_pWindow.store(nullptr, std::memory_order_seq_cst);
    // Qt gets back the handler that the bridge's was put above, unless the host put another on
    // top meanwhile: that one stays, and the bridge's stays in its place below it, handing on
    // what it gets to the handler below.
    const int nPlaces = g_nPlaces.load(std::memory_order_relaxed);
    if (nPlaces > 0) {
      const QtMessageHandler pfnTop =
          qInstallMessageHandler(g_apfnBelow[nPlaces - 1].load(std::memory_order_relaxed));
      if (pfnTop == &CQtMessageRoute::Handle) {
        g_nPlaces.store(nPlaces - 1, std::memory_order_release);
      } else {
        qInstallMessageHandler(pfnTop);
      }
    }
    bStillInChain = g_nPlaces.load(std::memory_order_relaxed) > 0;
    WaitForWindowUsers();
  }
  // A handler above the bridge's still calls it: no dlclose may take its code away.
  if (bStillInChain) platform::KeepThisLibraryLoaded();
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
  // A call that comes back into the bridge on this thread (through a handler above a lower place
  // of the bridge's, or from a handler that hands messages back) goes one place down; below the
  // lowest place, once more to the handler there, and one level deeper it is dropped, so that no
  // chain of handlers goes round for ever.
  const int nPlaces = std::max(g_nPlaces.load(std::memory_order_acquire), 1);
  const int nDepth = t_nDepth;
  if (nDepth > nPlaces) return;
  std::atomic<QtMessageHandler>& below = g_apfnBelow[std::max(nPlaces - 1 - nDepth, 0)];
  QtMessageHandler pfnBelow = below.load(std::memory_order_acquire);
  // Only while the first route puts the handler on top: Qt has always a handler to give back,
  // which the route keeps in its very next step.
  while (!pfnBelow) {
    std::this_thread::yield();
    pfnBelow = below.load(std::memory_order_acquire);
  }
  if (nDepth > 0) {
    // The window had the message at the outer call, or it was raised by the window's own work on
    // one: it never sees it, so nothing recurses into the window or waits for a lock this thread
    // holds.
    const DepthScope nested;
    pfnBelow(type, context, strMessage);
    return;
  }
  const DepthScope scope;
  bool bCallPrevious = true;
  {
    const WindowUse use;
    if (CDlgLogWindow* pWindow = g_pWindow.load(std::memory_order_seq_cst)) {
      bCallPrevious = g_bCallPrevious.load(std::memory_order_relaxed);
      try {
        // Qt knows where the message was raised when the host was built with
        // QT_MESSAGELOGCONTEXT (a debug build defines it): the file then has it.
        pWindow->PrintLeveledMessage(LevelOf(type), MessageText(context, strMessage), context.file,
                                     context.line, context.function);
        // Qt ends the process once the handlers return, and the previous handler may end it
        // sooner: the message is on disk first.
        if (MayEndTheProcess(type)) pWindow->Flush();
      } catch (...) {
        // Out of memory: the message still reaches the previous handler.
      }
    }
  }
  if (bCallPrevious) pfnBelow(type, context, strMessage);
}

void CDlgLogWindow::RouteQtMessages(bool bCallPrevious) {
  CQtMessageRoute::Route(this, bCallPrevious);
}

void CDlgLogWindow::StopRoutingQtMessages() { CQtMessageRoute::Stop(this); }

int CDlgLogWindow::PrintLeveledMessage(UINT nLevel, CString strMessage, const char* szFile,
                                       int nLine, const char* szFunction) {
  // A line of its own in the pane and in the file, as Qt's own handler prints it. Like the
  // engine's "%s", the text ends at a NUL.
  strMessage.resize(std::wcslen(strMessage.c_str()));
  if (!strMessage.ends_with(L'\n')) strMessage += L'\n';
  const SYSTEMTIME st = platform::GetLocalTime();
  ShowDisplayText(MakeDisplayPrefix(st, false), strMessage, false);
  m_LogEngine.LogWithSource(nLevel, strMessage, szFile, nLine, szFunction);
  return static_cast<int>(strMessage.size());
}
