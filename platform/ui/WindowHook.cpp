#include "platform/ui/WindowHook.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>

#include "platform/ui/DC.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/SentMessage.h"
#include "platform/ui/Wnd.h"

namespace platform::ui {
namespace {

// Widget to hook; only the GUI thread touches it.
std::unordered_map<const QWidget*, WindowHook*>& Hooks() {
  static std::unordered_map<const QWidget*, WindowHook*> s_mapHooks;
  return s_mapHooks;
}

// The bounds that window timers keep: shorter periods would spin, longer ones overflow.
int TimerPeriod(UINT nElapse) {
  constexpr UINT kMinimum = 10;
  constexpr UINT kMaximum = 0x7FFFFFFF;
  return static_cast<int>(std::clamp(nElapse, kMinimum, kMaximum));
}

UINT SizeType(const QWidget& widget) {
  if (widget.isMinimized()) return SIZE_MINIMIZED;
  if (widget.isMaximized()) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

}  // namespace

WindowHook::WindowHook(CWnd* pWnd, QWidget* pWidget, bool bOwnsObject,
                       std::shared_ptr<WindowGate> pGate)
    : QObject(pWidget),
      m_pWnd(pWnd),
      m_pGate(std::move(pGate)),
      m_bOwnsObject(bOwnsObject),
      m_pWidget(pWidget) {
  auto* pScrollArea = qobject_cast<QAbstractScrollArea*>(pWidget);
  m_pSurface = pScrollArea ? pScrollArea->viewport() : pWidget;
  m_bSurfaceAutoFill = m_pSurface->autoFillBackground();
  m_bSurfaceOpaque = m_pSurface->testAttribute(Qt::WA_OpaquePaintEvent);
  Hooks()[m_pWidget] = this;
  if (m_bOwnsObject) return;
  // The background is erased by WM_ERASEBKGND alone, so a window that handles it decides.
  m_pSurface->setAutoFillBackground(false);
  m_pSurface->setAttribute(Qt::WA_OpaquePaintEvent, true);
  m_pWidget->installEventFilter(this);
  if (m_pSurface != m_pWidget) m_pSurface->installEventFilter(this);
}

WindowHook::~WindowHook() {
  if (!m_pWnd) return;  // released before
  Unregister();
  const WindowGate::Pass pass(*m_pGate);
  if (!pass) return;  // the object went on another thread and tidied up after itself
  CWnd* pWnd = std::exchange(m_pWnd, nullptr);
  pWnd->OnWindowGone();
  if (m_bOwnsObject) delete pWnd;
}

WindowHook* WindowHook::Of(const QWidget* pWidget) {
  const auto it = Hooks().find(pWidget);
  if (it == Hooks().end() || !it->second->m_pGate->IsOpen()) return nullptr;
  return it->second;
}

void WindowHook::Unregister() {
  // A widget whose object went on another thread may have been given a new one since.
  const auto it = Hooks().find(m_pWidget);
  if (it != Hooks().end() && it->second == this) Hooks().erase(it);
}

void WindowHook::Release() {
  if (!m_pWnd) return;
  m_pWnd = nullptr;
  Unregister();
  if (!m_bOwnsObject) {
    m_pWidget->removeEventFilter(this);
    m_pSurface->removeEventFilter(this);
    m_pSurface->setAttribute(Qt::WA_OpaquePaintEvent, m_bSurfaceOpaque);
    m_pSurface->setAutoFillBackground(m_bSurfaceAutoFill);
  }
  for (auto& [nIDEvent, pTimer] : m_mapTimers) pTimer->stop();
}

bool WindowHook::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
  if (!m_pWnd) return false;
  QTimer*& pTimer = m_mapTimers[nIDEvent];
  if (!pTimer) {
    pTimer = new QTimer(this);
    // A window timer never fires before its period has passed; Qt's default (coarse) timers move
    // a tick up to 5 % either way to share wake-ups.
    pTimer->setTimerType(Qt::PreciseTimer);
    connect(pTimer, &QTimer::timeout, this,
            [this, nIDEvent] { Dispatch(WM_TIMER, nIDEvent, 0, nullptr); });
  }
  pTimer->start(TimerPeriod(nElapse));  // restarts a running timer
  return true;
}

bool WindowHook::KillTimer(UINT_PTR nIDEvent) {
  const auto it = m_mapTimers.find(nIDEvent);
  if (it == m_mapTimers.end() || !it->second->isActive()) return false;
  // Stopped, not deleted: KillTimer is usually called from the timer's own WM_TIMER.
  it->second->stop();
  return true;
}

LRESULT WindowHook::Dispatch(UINT nMsg, WPARAM wParam, LPARAM lParam, bool* pbDefaultRan) {
  const WindowGate::Pass pass(*m_pGate);
  if (!pass || !m_pWnd) {
    if (pbDefaultRan) *pbDefaultRan = true;
    return 0;
  }
  return m_pWnd->Dispatch(nMsg, wParam, lParam, pbDefaultRan);
}

bool WindowHook::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (!m_pWnd || !m_pGate->IsOpen()) return false;
  if (pWatched == m_pSurface && pEvent->type() == QEvent::Paint) {
    m_tLastPaint = std::chrono::steady_clock::now();
    QPainter painter(m_pSurface);
    CDC dc(painter, static_cast<QPaintEvent*>(pEvent)->rect());
    Dispatch(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0, nullptr);
    return false;  // the widget paints its content after the erase
  }
  if (pWatched != m_pWidget) return false;

  // For these the widget's own handling runs only when the window's handling asks for it.
  bool bDefaultRan = false;
  switch (pEvent->type()) {
    case QEvent::Resize: {
      const QSize size = static_cast<QResizeEvent*>(pEvent)->size();
      Dispatch(WM_SIZE, SizeType(*m_pWidget),
               MAKELPARAM(static_cast<UINT>(size.width()), static_cast<UINT>(size.height())),
               &bDefaultRan);
      return !bDefaultRan;
    }
    case QEvent::FocusIn: {
      QWidget* pPrevious = FocusBeforeCurrentChange();
      CWnd* pOldWnd = pPrevious != m_pWidget ? CWnd::FromWidget(pPrevious) : nullptr;
      Dispatch(WM_SETFOCUS, reinterpret_cast<WPARAM>(pOldWnd), 0, &bDefaultRan);
      return !bDefaultRan;
    }
    default:
      return false;
  }
}

bool WindowHook::event(QEvent* pEvent) {
  if (pEvent->type() != WindowMessageEvent::EventType()) return QObject::event(pEvent);
  auto* pMessage = static_cast<WindowMessageEvent*>(pEvent);
  if (!pMessage->Begin()) return true;  // its sender no longer waits, and its data may be gone
  pMessage->Reply(Dispatch(pMessage->Message(), pMessage->WParam(), pMessage->LParam(), nullptr));
  return true;
}

}  // namespace platform::ui
