// An auto-reset event: Set leaves it signalled until exactly one wait consumes the signal, also
// when nobody waits at the moment of the Set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class AutoResetEvent {
 public:
  void Set();
  void Wait();
  // True when the signal was consumed, false when the time ran out first.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_bSignalled = false;
  int m_nWaiters = 0;
};

}  // namespace platform
