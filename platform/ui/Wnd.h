// CWnd: a window object over a Qt widget. The widget's size, focus and paint events, messages
// posted or sent from any thread, and timers all reach the object as window messages, dispatched
// on the window's thread through the class's message map.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Export.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/RuntimeClass.h"
#include "platform/ui/UiTypes.h"

class QWidget;

namespace platform {
class SendCancellation;
}
namespace platform::ui {
class WindowGate;
class WindowHook;
}

// The shared library exports the operations a host uses on the log window (marked QUORINLOG_API):
// finding out about, showing, placing, focusing and repainting it. The rest serves the library's
// own windows.
class CWnd {
 public:
  CWnd();
  // Destroys the window that the object created; a widget it was only attached to (a dialog
  // item) stays with its parent and just stops reaching the object. On a thread other than the
  // window's, see ReleaseFromOtherThread.
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  static CRuntimeClass classCWnd;
  static CRuntimeClass* GetThisClass();
  virtual CRuntimeClass* GetRuntimeClass() const;
  QUORINLOG_API bool IsKindOf(const CRuntimeClass* pClass) const;

  // The object as a window handle while it has a window, otherwise null.
  QUORINLOG_API HWND GetSafeHwnd() const;
  QWidget* GetWidget() const { return m_pWidget; }

  // The window object of any widget: the one attached to it, or else a plain CWnd that lives as
  // long as the widget and leaves its events and painting alone. Null for null.
  static CWnd* FromWidget(QWidget* pWidget);

  // --- Any thread -------------------------------------------------------------------------------

  // Queues the message for the window's thread; messages from one thread arrive in order.
  // FALSE when the object has no window. A window destroyed first drops its queued messages.
  BOOL PostMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  // On the window's thread a direct call; from any other a blocking hand-off to that thread,
  // returning the handler's result. 0 without a window, and 0 when the window is destroyed
  // before it handled the message.
  LRESULT SendMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  // The same; from another thread, pCancel can call the send off while it waits (0 is returned
  // and the window never handles the message).
  LRESULT SendMessage(UINT nMsg, WPARAM wParam, LPARAM lParam,
                      platform::SendCancellation* pCancel);
  // True when the calling thread is the thread that owns the window.
  QUORINLOG_API bool IsWindowThread() const;
  // Whether the object has a window. From another thread the answer may be stale by the time it
  // is used: a window can go at any moment.
  bool HasWindow() const { return m_idThread.load() != std::thread::id(); }

  // --- The window's thread ----------------------------------------------------------------------

  // SW_HIDE hides, any other value shows. Returns whether the window was visible before.
  QUORINLOG_API BOOL ShowWindow(int nCmdShow);
  QUORINLOG_API BOOL IsWindowVisible() const;
  // (0, 0, width, height) of the client area: the area inside a control's frame and scroll bars.
  QUORINLOG_API void GetClientRect(LPRECT lpRect) const;
  // Places the window relative to its parent's client area (a top-level window: the screen).
  QUORINLOG_API void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  QUORINLOG_API void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
  // Starts timer nIDEvent, which sends WM_TIMER with that id every nElapse ms (at least 10, at
  // most 0x7FFFFFFF) until killed, never early: the nth comes n periods after the call at the
  // soonest. Setting an id again restarts it with the new period. Returns nonzero on success, 0
  // without a window.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
  // FALSE when no such timer is running.
  BOOL KillTimer(UINT_PTR nIDEvent);
  // Gives the keyboard focus to the window; returns the window that had it, or null.
  QUORINLOG_API CWnd* SetFocus();
  static CWnd* GetFocus();
  // Schedules a repaint of the whole client area.
  QUORINLOG_API void Invalidate();
  // FALSE: changes are not drawn, not even scrolled, until redraw is allowed again, which
  // schedules a repaint of the whole client area. Brackets a series of changes that should show
  // as one.
  void SetRedraw(BOOL bRedraw = TRUE);
  // Paints the window's pending changes now, so that they are on the screen before the next
  // frame. When the window painted less than a frame (16 ms) ago, the paint is scheduled for the
  // next turn of the event loop instead: a burst of changes paints once a frame, not once each.
  QUORINLOG_API void RedrawWindow();
  // Destroys the window (the object stays). Inside a message handler the widget itself goes at
  // the next turn of the event loop; the object lets go of it at once.
  BOOL DestroyWindow();
  // Attaches the object to the dialog item nID of pParent, so that the item's messages reach it.
  // FALSE when the object has a window already, or there is no such item, or another object is
  // attached to it.
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

 protected:
  // Looks the message up in the message maps, most derived class first; unmapped messages go to
  // DefWindowProc. A handler must not delete its own window object.
  virtual LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);
  // The window's own handling of a message: for a message that stands for a Qt event, the
  // widget's handling of that event (it runs once the handler returns); for WM_ERASEBKGND, a fill
  // with the window's background brush.
  virtual LRESULT DefWindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);
  // DefWindowProc of the message being handled.
  LRESULT Default();

  // The default handling of each message, for handlers that call their base.
  void OnSize(UINT nType, int cx, int cy);
  void OnTimer(UINT_PTR nIDEvent);
  void OnSetFocus(CWnd* pOldWnd);
  BOOL OnEraseBkgnd(CDC* pDC);

  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

  // Makes pWidget the object's window. bOwnsWidget: the object destroys it. pGate: the gate of
  // the window whose control pWidget is (null: a gate of its own); see platform/ui/WindowGate.h.
  void AttachWidget(QWidget* pWidget, bool bOwnsWidget,
                    std::shared_ptr<platform::ui::WindowGate> pGate = nullptr);

  // Destroying a window object on a thread other than the window's is outside the contract, but
  // safe: the first step of the destructor of every class with handlers that use its members
  // calls this (the layer's own classes do). On the window's thread, or without a window, it does
  // nothing. Otherwise it closes the window's gate, which waits for a handler of the window (or of
  // an object attached to one of its controls) that the window's thread is running, and keeps
  // that thread away from them all from then on; and it hands the widget to the window's thread,
  // which destroys it with its timers and the hook's queued messages at its next turn. It never
  // waits for that turn: the window's thread may be the one waiting, joining the destroying
  // thread. It must not be inside a handler of the window while it waits, or both wait for ever.
  void ReleaseFromOtherThread();

 private:
  friend class platform::ui::WindowHook;
  struct MessageFrame;

  // Runs one message through WindowProc; *pbDefaultRan (if given) tells whether the handling
  // asked for the default handling of that message.
  LRESULT Dispatch(UINT nMsg, WPARAM wParam, LPARAM lParam, bool* pbDefaultRan);
  void Attach(QWidget* pWidget, bool bOwnsWidget, bool bHookOwnsObject,
              std::shared_ptr<platform::ui::WindowGate> pGate);
  // The window's gate, read under m_mtxHook; null without a window.
  std::shared_ptr<platform::ui::WindowGate> Gate() const;
  void ReleaseWindow();  // lets go of the widget without destroying it
  void OnWindowGone();   // the widget was destroyed under the object

  // Written on the window's thread only, or once its gate is closed by the destroying thread.
  QWidget* m_pWidget = nullptr;
  bool m_bOwnsWidget = false;
  MessageFrame* m_pCurrentMessage = nullptr;
  // The hook and the gate are also read by other threads that post, send or destroy, under
  // m_mtxHook. A post holds it while Qt queues the event, so that the hook cannot go meanwhile;
  // code of the host's can run in there (an event dispatcher of its own, woken by the post) and
  // raise a message that a log window's handler posts to this very window: the same thread may
  // take it again.
  mutable std::recursive_mutex m_mtxHook;
  platform::ui::WindowHook* m_pHook = nullptr;
  std::shared_ptr<platform::ui::WindowGate> m_pGate;
  std::atomic<std::thread::id> m_idThread{};
};
