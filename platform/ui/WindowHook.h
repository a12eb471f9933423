// The link between one widget and its window object: turns the widget's resize, focus and paint
// events into WM_SIZE, WM_SETFOCUS and WM_ERASEBKGND, receives the messages posted and sent to
// the window, and runs its timers. It lives as a child of the widget, on the window's thread, so
// it dies with the widget, and with it every message still queued for the window and every timer.
// It reaches the object only through the window's gate: once the object is destroyed on another
// thread the hook stays inert until its widget goes.
#pragma once

#include <chrono>
#include <map>
#include <memory>

#include <QObject>

#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowGate.h"

class CWnd;
class QTimer;
class QWidget;

namespace platform::ui {

class WindowHook final : public QObject {
 public:
  // bOwnsObject: pWnd is a plain wrapper made for a widget of someone else's (the one that lost
  // the focus, say), deleted with the hook. Such a widget keeps its events and its painting to
  // itself; the wrapper only gives it a window object to be called through.
  WindowHook(CWnd* pWnd, QWidget* pWidget, bool bOwnsObject, std::shared_ptr<WindowGate> pGate);
  ~WindowHook() override;

  // The hook attached to pWidget, or null; null too when its object went on another thread.
  static WindowHook* Of(const QWidget* pWidget);

  CWnd* Wnd() const { return m_pWnd; }
  bool OwnsObject() const { return m_bOwnsObject; }
  // Where the window paints: a scroll area's viewport, otherwise the widget itself.
  QWidget* Surface() const { return m_pSurface; }
  std::chrono::steady_clock::time_point LastPaint() const { return m_tLastPaint; }

  // The window object lets go: nothing reaches it any more, and the widget's own background
  // handling comes back.
  void Release();

  bool SetTimer(UINT_PTR nIDEvent, UINT nElapse);
  bool KillTimer(UINT_PTR nIDEvent);

 protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  bool event(QEvent* pEvent) override;

 private:
  // Through the gate; a message turned away counts as left to the default handling.
  LRESULT Dispatch(UINT nMsg, WPARAM wParam, LPARAM lParam, bool* pbDefaultRan);
  void Unregister();

  CWnd* m_pWnd;
  std::shared_ptr<WindowGate> m_pGate;
  bool m_bOwnsObject;
  QWidget* m_pWidget;
  QWidget* m_pSurface;
  bool m_bSurfaceAutoFill;
  bool m_bSurfaceOpaque;
  std::map<UINT_PTR, QTimer*> m_mapTimers;  // children of the hook, kept once made
  std::chrono::steady_clock::time_point m_tLastPaint{};
};

}  // namespace platform::ui
