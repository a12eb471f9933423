// A window of its own thread for the window-message output, standing in for the window layer:
// it runs the tasks handed to it in order, and a message sent from another thread is such a task,
// whose result the sender waits for.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>

#include "LogEngineTestAccess.h"
#include "platform/WindowMessage.h"

// Messages reach the window's thread through one queue: SendToThreadWindow posts a delivery and
// blocks on its reply, while Run takes tasks off and calls Handle for the deliveries. One mutex
// guards the queue and both result lists, so tests can poll them from their own thread.
inline constexpr UINT kRecordMsg = 0x0400 + 77;

class ThreadWindow {
 public:
  ThreadWindow() : m_thread([this] { Run(); }) {}
  ~ThreadWindow() {
    // An empty function is the stop mark; tasks queued before it still run before the join
    // returns.
    Post(nullptr);
    m_thread.join();
  }

  HWND Handle() { return reinterpret_cast<HWND>(this); }
  static ThreadWindow* From(HWND hWnd) { return reinterpret_cast<ThreadWindow*>(hWnd); }
  bool IsOwnThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

  void Post(std::function<void()> fnTask) {
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(fnTask));
    }
    m_cond.notify_all();
  }
  std::size_t Pending() {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
  }

  LRESULT Handle(UINT nMsg, WPARAM wParam) {
    if (nMsg == kRecordMsg) {
      const auto* pRecord = reinterpret_cast<const LogRecord*>(wParam);
      std::lock_guard lock(m_mutex);
      m_received.push_back(pRecord->m_strLogMsg);
      m_nCallbacksSeen.push_back(HeldCallback::Texts().size());
    }
    return 1;
  }

  std::vector<CString> Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  std::vector<std::size_t> CallbacksSeen() {
    std::lock_guard lock(m_mutex);
    return m_nCallbacksSeen;
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> fnTask;
      {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [this] { return !m_tasks.empty(); });
        // The task leaves the queue before it runs, so Pending() leaves out the running one: a
        // blocked task with one delivery behind it gives 1. It runs unlocked, so it may itself
        // call Post or Handle.
        fnTask = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      if (!fnTask) return;
      fnTask();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::deque<std::function<void()>> m_tasks;
  std::vector<CString> m_received;
  std::vector<std::size_t> m_nCallbacksSeen;
  // Declared last because the thread starts in the constructor and at once uses the members above.
  std::thread m_thread;
};

inline LRESULT SendToThreadWindow(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM,
                                  platform::SendCancellation* pCancel) {
  ThreadWindow* pWindow = ThreadWindow::From(hWnd);
  // Queuing here would deadlock, since this thread would wait for a task only it can run.
  if (pWindow->IsOwnThread()) return pWindow->Handle(nMsg, wParam);
  auto pReply = std::make_shared<platform::SendReply>();
  if (pCancel && !pCancel->Attach(pReply.get())) return 0;
  // Capturing by value shares ownership of the reply, which a called-off task may still check
  // after the sender has returned.
  pWindow->Post([=] {
    if (pReply->Begin()) pReply->Complete(pWindow->Handle(nMsg, wParam));
  });
  const LRESULT lResult = pReply->Wait();
  if (pCancel) pCancel->Detach();
  return lResult;
}

inline bool IsThreadWindowThread(HWND hWnd) { return ThreadWindow::From(hWnd)->IsOwnThread(); }

