// Window messages across the line between the engine, which knows no window system, and the window
// layer, which installs the real delivery at load time. Until it does, there is no window to
// deliver to: sends return 0.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Types.h"

namespace platform {

// The answer that a sender blocked in a cross-thread send waits for, shared by the sender and the
// window's thread.
class SendReply {
 public:
  // The window's thread, before it handles the message: false when the sender abandoned it.
  bool Begin();
  // The handler's result; no effect once the reply is done.
  void Complete(LRESULT lResult);
  // Answers 0 at once unless the window's thread has begun to handle the message; a message
  // abandoned this way is never handled.
  void Abandon();
  LRESULT Wait();

 private:
  std::mutex m_mtx;
  std::condition_variable m_cvDone;
  bool m_bBegun = false;
  bool m_bDone = false;
  LRESULT m_lResult = 0;
};

// Lets whoever owns a sending thread call off the send it has in flight, from any thread. The
// case it exists for: the receiving window's own thread must wait for the sender (to join it), and
// so can never handle the message the sender waits on.
class SendCancellation {
 public:
  // The sender, before each send it may want called off: the send starts as not called off.
  void Arm();
  // Calls off the armed send: a send in flight returns 0 now, one not yet begun returns 0 at once.
  void Cancel();

  // The window layer, around a blocking hand-off: false when the send is already called off.
  bool Attach(SendReply* pReply);
  void Detach();

 private:
  std::mutex m_mtx;
  bool m_bCancelled = false;
  SendReply* m_pReply = nullptr;
};

struct WindowMessageHandlers {
  // Delivers (nMsg, wParam, lParam) to hWnd on the window's own thread and returns the handler's
  // result: a direct call on that thread, a blocking hand-off from any other. A window destroyed
  // before it handled the message gives 0 and is never touched, and so does a hand-off that
  // pCancel (may be null) calls off before the window's thread took it up.
  LRESULT (*pfnSend)(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam,
                     SendCancellation* pCancel);
  // True when the calling thread is the thread that hWnd belongs to.
  bool (*pfnIsWindowThread)(HWND hWnd);
};

// Installs the window layer's handlers; null members restore "no window system".
void SetWindowMessageHandlers(const WindowMessageHandlers& handlers);

LRESULT SendMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam,
                     SendCancellation* pCancel = nullptr);
bool IsWindowThread(HWND hWnd);

}  // namespace platform
