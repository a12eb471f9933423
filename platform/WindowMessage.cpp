/*
 * Passes window messages and thread checks to handlers installed at run time, and settles who ends
 * a blocked send. The window's thread calls Begin and then Complete, the sender sits in Wait, and
 * Cancel reaches the attached reply through Abandon. Begin and Abandon exclude each other under
 * the reply's mutex, so the first one wins. Cancel locks the cancellation before the reply; keep
 * that order.
 */
#include "platform/WindowMessage.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<LRESULT (*)(HWND, UINT, WPARAM, LPARAM, SendCancellation*)> g_pfnSend{nullptr};
std::atomic<bool (*)(HWND)> g_pfnIsWindowThread{nullptr};

}  // namespace

bool SendReply::Begin() {
  std::lock_guard lock(m_mtx);
  m_bBegun = !m_bDone;
  return m_bBegun;
}

void SendReply::Abandon() {
  {
    std::lock_guard lock(m_mtx);
    // Once begun, the sender keeps waiting for the handler's real result.
    if (m_bBegun || m_bDone) return;
    m_bDone = true;
  }
  m_cvDone.notify_all();
}

void SendReply::Complete(LRESULT lResult) {
  {
    std::lock_guard lock(m_mtx);
    if (m_bDone) return;
    m_lResult = lResult;
    m_bDone = true;
  }
  m_cvDone.notify_all();
}

LRESULT SendReply::Wait() {
  std::unique_lock lock(m_mtx);
  m_cvDone.wait(lock, [this] { return m_bDone; });
  return m_lResult;
}

void SendCancellation::Arm() {
  std::lock_guard lock(m_mtx);
  m_bCancelled = false;
}

void SendCancellation::Cancel() {
  std::lock_guard lock(m_mtx);
  m_bCancelled = true;
  // The reply stays alive while attached: its sender detaches under this lock before it goes.
  if (m_pReply) m_pReply->Abandon();
}

bool SendCancellation::Attach(SendReply* pReply) {
  std::lock_guard lock(m_mtx);
  // Shares Cancel's lock: an earlier Cancel is seen here, a later one finds the reply attached.
  if (m_bCancelled) return false;
  m_pReply = pReply;
  return true;
}

void SendCancellation::Detach() {
  std::lock_guard lock(m_mtx);
  m_pReply = nullptr;
}

void SetWindowMessageHandlers(const WindowMessageHandlers& handlers) {
  g_pfnSend = handlers.pfnSend;
  g_pfnIsWindowThread = handlers.pfnIsWindowThread;
}

LRESULT SendMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam,
                     SendCancellation* pCancel) {
  // One load serves both test and call, so a handler cleared in between cannot become a null call.
  const auto pfnSend = g_pfnSend.load();
  return (pfnSend && hWnd) ? pfnSend(hWnd, nMsg, wParam, lParam, pCancel) : 0;
}

bool IsWindowThread(HWND hWnd) {
  const auto pfnIsWindowThread = g_pfnIsWindowThread.load();
  return pfnIsWindowThread && hWnd && pfnIsWindowThread(hWnd);
}

}  // namespace platform
