/*
 * Ties a window object to a Qt widget through a hook and a gate, and routes messages to handlers.
 * A send on the window's thread calls Dispatch directly; posts, and sends from other threads,
 * travel as events to the hook, which calls Dispatch. WindowProc then searches the message maps
 * and falls back to DefWindowProc. The hook and gate pointers change only under m_mtxHook, because
 * other threads post through them. Teardown from another thread must close the gate before it
 * clears anything.
 */
#include "platform/ui/Wnd.h"

#include <utility>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include "platform/Debug.h"
#include "platform/ui/Application.h"
#include "platform/ui/DC.h"
#include "platform/ui/DialogItems.h"
#include "platform/ui/SentMessage.h"
#include "platform/ui/WindowGate.h"
#include "platform/ui/WindowHook.h"

namespace {

// Depth of message handling on this thread; windows destroyed inside a handler are freed later,
// so that the code that called the handler never returns into freed objects.
thread_local int t_nDispatchDepth = 0;

constexpr auto kFrame = std::chrono::milliseconds(16);

}  // namespace

// One per running Dispatch, on its stack and linked to the outer one, so Default can repeat the
// innermost message with its original parameters.
struct CWnd::MessageFrame {
  UINT nMsg;
  WPARAM wParam;
  LPARAM lParam;
  bool* pbDefaultRan;
  MessageFrame* pOuter;
};

CRuntimeClass CWnd::classCWnd = {"CWnd", static_cast<int>(sizeof(CWnd)), nullptr};

CRuntimeClass* CWnd::GetThisClass() { return &classCWnd; }
CRuntimeClass* CWnd::GetRuntimeClass() const { return &classCWnd; }

bool CWnd::IsKindOf(const CRuntimeClass* pClass) const {
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static constexpr AFX_MSGMAP_ENTRY messageEntries[] = {{0, nullptr}};
  static constexpr AFX_MSGMAP messageMap = {nullptr, &messageEntries[0]};
  return &messageMap;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd::CWnd() = default;

// When the first call does the release it also clears the ownership flag and the hook, so the
// second step finds nothing left to do.
CWnd::~CWnd() {
  ReleaseFromOtherThread();
  if (m_bOwnsWidget) {
    DestroyWindow();
  } else {
    ReleaseWindow();
  }
}

HWND CWnd::GetSafeHwnd() const { return m_pWidget ? const_cast<CWnd*>(this) : nullptr; }

// A wrapper made here belongs to its hook and dies with the widget, so callers must not delete it.
// Later calls for the same widget return the same wrapper.
CWnd* CWnd::FromWidget(QWidget* pWidget) {
  if (!pWidget) return nullptr;
  if (platform::ui::WindowHook* pHook = platform::ui::WindowHook::Of(pWidget)) return pHook->Wnd();
  auto* pWnd = new CWnd;
  pWnd->Attach(pWidget, false, true, nullptr);
  return pWnd;
}

void CWnd::AttachWidget(QWidget* pWidget, bool bOwnsWidget,
                        std::shared_ptr<platform::ui::WindowGate> pGate) {
  Attach(pWidget, bOwnsWidget, false, std::move(pGate));
}

void CWnd::Attach(QWidget* pWidget, bool bOwnsWidget, bool bHookOwnsObject,
                  std::shared_ptr<platform::ui::WindowGate> pGate) {
  QL_ASSERT(pWidget && !m_pWidget);
  QL_ASSERT(pWidget->thread() == QThread::currentThread());
  platform::ui::EnsureApplication();  // installs the layer's handlers for a host-made application
  if (!pGate) pGate = std::make_shared<platform::ui::WindowGate>();
  m_pWidget = pWidget;
  m_bOwnsWidget = bOwnsWidget;
  // Hook and object each hold a reference to the gate, so it outlives whichever of them goes
  // first.
  auto* pHook = new platform::ui::WindowHook(this, pWidget, bHookOwnsObject, pGate);
  {
    std::lock_guard lock(m_mtxHook);
    m_pHook = pHook;
    m_pGate = std::move(pGate);
  }
  m_idThread = std::this_thread::get_id();
}

void CWnd::ReleaseFromOtherThread() {
  if (!HasWindow() || IsWindowThread()) return;
  // Taken as a copy, with m_mtxHook free again before the close: the handler that Close waits for
  // may need that mutex, for PostMessage say, and both threads would then wait forever.
  const std::shared_ptr<platform::ui::WindowGate> pGate = Gate();
  if (!pGate) return;
  pGate->Close();
  // The window's thread no longer reaches this object: what it wrote here before is ours now.
  if (!HasWindow()) return;  // the widget went while the gate was still open
  QWidget* pWidget = m_pWidget;
  const bool bOwnsWidget = m_bOwnsWidget;
  {
    std::lock_guard lock(m_mtxHook);
    m_pHook = nullptr;  // the hook stays on the widget, inert, and goes with it
    m_pGate.reset();
  }
  m_idThread = std::thread::id();
  m_pWidget = nullptr;
  m_bOwnsWidget = false;
  // Posted, never waited for. A widget that is only attached (a control) goes with its dialog.
  if (bOwnsWidget) pWidget->deleteLater();
}

std::shared_ptr<platform::ui::WindowGate> CWnd::Gate() const {
  std::lock_guard lock(m_mtxHook);
  return m_pGate;
}

void CWnd::ReleaseWindow() {
  platform::ui::WindowHook* pHook;
  {
    // Cleared before the hook is released, so no other thread can post to a hook that is about to
    // be deleted.
    std::lock_guard lock(m_mtxHook);
    pHook = m_pHook;
    m_pHook = nullptr;
    m_pGate.reset();
  }
  m_idThread = std::thread::id();
  m_pWidget = nullptr;
  m_bOwnsWidget = false;
  if (!pHook) return;
  pHook->Release();
  // Inside a handler this hook's own event or timer may still be on the stack, so it is deleted
  // only once control is back in the event loop.
  if (t_nDispatchDepth > 0) {
    pHook->deleteLater();
  } else {
    delete pHook;  // drops the messages still queued for the window
  }
}

// Runs from the hook's destructor when the widget goes first, so the hook is only forgotten here,
// never deleted.
void CWnd::OnWindowGone() {
  m_pWidget = nullptr;
  m_bOwnsWidget = false;
  // Last, so that a destroying thread that finds no window here finds the rest done too.
  std::lock_guard lock(m_mtxHook);
  m_pHook = nullptr;
  m_pGate.reset();
  m_idThread = std::thread::id();
}

BOOL CWnd::DestroyWindow() {
  QWidget* pWidget = m_pWidget;
  if (!pWidget) return FALSE;
  // Comes before the widget's deletion: a released hook no longer points here, so the widget's end
  // does not call OnWindowGone. The widget pointer was saved because this clears it.
  ReleaseWindow();
  if (t_nDispatchDepth > 0) {
    pWidget->hide();
    pWidget->deleteLater();
  } else {
    delete pWidget;
  }
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  if (m_pWidget || !pParent || !pParent->m_pWidget) return FALSE;
  QWidget* pItem = platform::ui::FindDialogItem(*pParent->m_pWidget, nID);
  if (!pItem) return FALSE;
  if (platform::ui::WindowHook* pHook = platform::ui::WindowHook::Of(pItem)) {
    if (!pHook->OwnsObject()) return FALSE;
    // Its destructor releases the hook, which then no longer owns it, so it is freed once.
    // Pointers that FromWidget gave out for this control end here.
    delete pHook->Wnd();  // a plain wrapper made by FromWidget gives way
  }
  // The dialog's handlers and the control's call each other: one gate keeps the window's thread
  // out of both.
  AttachWidget(pItem, false, pParent->Gate());
  return TRUE;
}

// The object must outlive its handler, because m_pCurrentMessage is restored on it afterwards.
LRESULT CWnd::Dispatch(UINT nMsg, WPARAM wParam, LPARAM lParam, bool* pbDefaultRan) {
  MessageFrame frame{nMsg, wParam, lParam, pbDefaultRan, m_pCurrentMessage};
  m_pCurrentMessage = &frame;
  ++t_nDispatchDepth;
  const LRESULT lResult = WindowProc(nMsg, wParam, lParam);
  --t_nDispatchDepth;
  m_pCurrentMessage = frame.pOuter;
  return lResult;
}

// Searches the most derived map first, then each base map. The first entry with the message's
// number wins, so a derived handler hides the base's and order within a map matters. A null
// handler ends a table.
LRESULT CWnd::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
  for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap;
       pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfnHandler; ++pEntry) {
      if (pEntry->nMessage == nMsg) return pEntry->pfnHandler(this, wParam, lParam);
    }
  }
  return DefWindowProc(nMsg, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT nMsg, WPARAM wParam, LPARAM) {
  // Tells the hook that the widget's own handling may run. If a WM_SIZE handler calls Default, the
  // flag becomes true and the hook lets the resize event through; if it doesn't, the event stops
  // there. A call with another message number leaves the flag alone.
  if (m_pCurrentMessage && m_pCurrentMessage->nMsg == nMsg && m_pCurrentMessage->pbDefaultRan) {
    *m_pCurrentMessage->pbDefaultRan = true;
  }
  if (nMsg == WM_ERASEBKGND) {
    auto* pDC = reinterpret_cast<CDC*>(wParam);
    platform::ui::WindowHook* pHook = m_pHook;  // the window's thread: no other writer
    if (!pDC || !pHook) return FALSE;
    const QWidget* pSurface = pHook->Surface();
    // The hook turned off Qt's automatic background fill on windows it filters, so this fill
    // replaces it, limited to the area being painted.
    pDC->GetPainter().fillRect(pDC->GetPaintRect(),
                               pSurface->palette().brush(pSurface->backgroundRole()));
    return TRUE;
  }
  return 0;
}

LRESULT CWnd::Default() {
  if (!m_pCurrentMessage) return 0;
  return DefWindowProc(m_pCurrentMessage->nMsg, m_pCurrentMessage->wParam,
                       m_pCurrentMessage->lParam);
}

// The arguments are ignored because Default takes the raw parameters from the current frame.
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }

BOOL CWnd::PostMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
  // Held across the post, so the hook can't be deleted between the check and the post. TRUE means
  // only that the message was queued.
  std::lock_guard lock(m_mtxHook);
  if (!m_pHook) return FALSE;
  QCoreApplication::postEvent(m_pHook, new platform::ui::WindowMessageEvent(nMsg, wParam, lParam));
  return TRUE;
}

LRESULT CWnd::SendMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(nMsg, wParam, lParam, nullptr);
}

LRESULT CWnd::SendMessage(UINT nMsg, WPARAM wParam, LPARAM lParam,
                          platform::SendCancellation* pCancel) {
  // Handled directly: waiting here for an event that this same thread must deliver would never
  // end.
  if (IsWindowThread()) return m_pWidget ? Dispatch(nMsg, wParam, lParam, nullptr) : 0;
  auto pReply = std::make_shared<platform::SendReply>();
  if (pCancel && !pCancel->Attach(pReply.get())) return 0;
  {
    std::lock_guard lock(m_mtxHook);
    if (m_pHook) {
      QCoreApplication::postEvent(
          m_pHook, new platform::ui::WindowMessageEvent(nMsg, wParam, lParam, pReply));
    } else {
      // No event exists to answer, so the reply is completed here; otherwise the wait below would
      // not return.
      pReply->Complete(0);
    }
  }
  // Waits with m_mtxHook released, since the handler may need it. The event shares ownership of
  // the reply, which therefore survives a sender that stops waiting.
  const LRESULT lResult = pReply->Wait();
  // The cancellation was given a raw pointer, so it must let go before pReply leaves scope.
  if (pCancel) pCancel->Detach();
  return lResult;
}

bool CWnd::IsWindowThread() const {
  const std::thread::id idThread = m_idThread.load();
  // A default id means no window, so without one this is false on every thread.
  return idThread != std::thread::id() && idThread == std::this_thread::get_id();
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  const BOOL bWasVisible = m_pWidget->isVisible();
  // Every value but SW_HIDE simply shows the widget. The result is the earlier visibility, not
  // success.
  m_pWidget->setVisible(nCmdShow != SW_HIDE);
  return bWasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible(); }

void CWnd::GetClientRect(LPRECT lpRect) const {
  QSize size;
  if (m_pWidget) {
    auto* pScrollArea = qobject_cast<QAbstractScrollArea*>(m_pWidget);
    // A scroll area's client area is its viewport, which leaves out the scroll bars.
    size = pScrollArea ? pScrollArea->viewport()->size() : m_pWidget->size();
  }
  *lpRect = RECT{0, 0, size.width(), size.height()};
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  if (!m_pWidget) return;
  m_pWidget->setGeometry(x, y, nWidth, nHeight);
  if (bRepaint) m_pWidget->update();
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
  // Right and bottom are exclusive: {10, 20, 110, 70} becomes position (10, 20) and size 100 by
  // 50.
  MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
             lpRect->bottom - lpRect->top, bRepaint);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
  QL_ASSERT(!m_pWidget || IsWindowThread());
  if (!m_pHook || !IsWindowThread()) return 0;
  // Zero reports failure, so a timer with ID 0 returns 1, though it stays registered, and is
  // killed, under 0.
  return m_pHook->SetTimer(nIDEvent, nElapse) ? (nIDEvent ? nIDEvent : 1) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  if (!m_pHook || !IsWindowThread()) return FALSE;
  return m_pHook->KillTimer(nIDEvent);
}

CWnd* CWnd::SetFocus() {
  // Read before the focus moves, or it would name this window.
  CWnd* pPrevious = GetFocus();
  if (m_pWidget) {
    if (!m_pWidget->isActiveWindow()) m_pWidget->activateWindow();
    m_pWidget->setFocus(Qt::OtherFocusReason);
  }
  return pPrevious;
}

CWnd* CWnd::GetFocus() { return FromWidget(QApplication::focusWidget()); }

void CWnd::Invalidate() {
  if (m_pHook) m_pHook->Surface()->update();
}

void CWnd::SetRedraw(BOOL bRedraw) {
  if (m_pHook) m_pHook->Surface()->setUpdatesEnabled(bRedraw);
}

void CWnd::RedrawWindow() {
  if (!m_pHook) return;
  QWidget* pSurface = m_pHook->Surface();
  // Limits immediate painting: 20 ms after the last paint it repaints at once, but after 5 ms it
  // only queues an update, which Qt merges with others pending.
  if (std::chrono::steady_clock::now() - m_pHook->LastPaint() >= kFrame) {
    pSurface->repaint();
  } else {
    pSurface->update();
  }
}
