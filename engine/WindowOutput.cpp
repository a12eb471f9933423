// The window-message output: each record is handed synchronously to a window on its own thread.
#include "engine/LogEngine.h"
#include "platform/WindowMessage.h"

void CLogEngine::SetWindowTarget(HWND hWnd, UINT nMsg) {
  std::unique_lock lock(m_mtxWindow);
  m_hWndTarget = hWnd;
  m_nTargetMsg = nMsg;
  m_bWindowOn.store(hWnd != nullptr, std::memory_order_release);
  // The window's own thread can neither wait for a delivery pending to it nor be sure it will get
  // back to its event loop to handle it (it may be about to destroy this engine and join the
  // writer, which waits on that delivery), so it calls the delivery off.
  if (m_hWndDelivering && m_hWndDelivering != hWnd && platform::IsWindowThread(m_hWndDelivering)) {
    m_sendCancel.Cancel();
  }
  // The window a delivery is pending to may be going away once its owner changed the target, so
  // any other thread returns only after that delivery.
  m_condWindowIdle.wait(lock, [this] {
    return m_hWndDelivering == nullptr || platform::IsWindowThread(m_hWndDelivering);
  });
}

void CLogEngine::ClearWindowTarget() { SetWindowTarget(nullptr, 0); }

void CLogEngine::DeliverToWindow(LogRecord& record) {
  if (!m_bWindowOn.load(std::memory_order_acquire)) return;
  HWND hWnd;
  UINT nMsg;
  {
    std::lock_guard lock(m_mtxWindow);
    if (!m_hWndTarget) return;
    hWnd = m_hWndTarget;
    nMsg = m_nTargetMsg;
    m_hWndDelivering = hWnd;
    m_sendCancel.Arm();
  }
  platform::SendMessageW(hWnd, nMsg, reinterpret_cast<WPARAM>(&record), 0, &m_sendCancel);
  {
    std::lock_guard lock(m_mtxWindow);
    m_hWndDelivering = nullptr;
  }
  m_condWindowIdle.notify_all();
}
