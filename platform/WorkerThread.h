// A worker thread that its owner can wait for with a time limit and always joins: the thread
// stays joinable until its owner is done with it, also when its procedure ended long before.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class WorkerThread {
 public:
  // Runs fnProc on a new thread; null when the system refuses to start one.
  static std::unique_ptr<WorkerThread> Start(std::function<void()> fnProc);

  ~WorkerThread();  // joins
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // True once the procedure has returned; false when the time ran out first.
  bool WaitFor(std::chrono::milliseconds timeout);
  bool HasFinished();
  void Join();
  bool IsCurrentThread() const;

 private:
  WorkerThread() = default;

  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_bFinished = false;
  std::thread m_thread;
};

}  // namespace platform
