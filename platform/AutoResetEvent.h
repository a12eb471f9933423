// An auto-reset event: Set leaves it signalled until exactly one wait consumes the signal, also
// when nobody waits at the moment of the Set. Set takes no lock and makes at most one system call,
// so that a signal handler may call it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class AutoResetEvent {
 public:
  // Async-signal-safe.
  void Set();
  void Wait();
  // True when the signal was consumed, false when the time ran out first.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  bool TryConsume();

  // The futex word: 1 while signalled. Only the atomics order a Set before the wait that consumes
  // it; the futex calls merely put a waiter to sleep and wake it.
  std::atomic<std::uint32_t> m_nSignalled{0};
  std::atomic<std::uint32_t> m_nWaiters{0};
};

}  // namespace platform
