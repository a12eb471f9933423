/*
 * Runs a procedure on its own thread and records its end in a flag, because std::thread has no
 * join with a time limit. The new thread sets the flag under the mutex and then notifies; WaitFor
 * and HasFinished read it under the same mutex. Join reclaims the thread itself.
 */
#include "platform/WorkerThread.h"

#include <system_error>

namespace platform {

std::unique_ptr<WorkerThread> WorkerThread::Start(std::function<void()> fnProc) {
  std::unique_ptr<WorkerThread> pThread(new WorkerThread);
  // The thread uses this object after fnProc returns, so the object has to outlive it.
  WorkerThread* pSelf = pThread.get();
  try {
    pThread->m_thread = std::thread([pSelf, fnProc = std::move(fnProc)] {
      fnProc();
      {
        std::lock_guard lock(pSelf->m_mutex);
        pSelf->m_bFinished = true;
      }
      pSelf->m_cond.notify_all();
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return pThread;
}

WorkerThread::~WorkerThread() {
  // A thread must not be joined from itself; its owner never destroys it from there.
  if (m_thread.joinable() && IsCurrentThread()) m_thread.detach();
  Join();
}

bool WorkerThread::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // The predicate covers a procedure that ended before the wait, and spurious wake-ups.
  return m_cond.wait_for(lock, timeout, [this] { return m_bFinished; });
}

bool WorkerThread::HasFinished() {
  std::lock_guard lock(m_mutex);
  return m_bFinished;
}

void WorkerThread::Join() {
  if (m_thread.joinable() && !IsCurrentThread()) m_thread.join();
}

bool WorkerThread::IsCurrentThread() const {
  return m_thread.get_id() == std::this_thread::get_id();
}

}  // namespace platform
