// A mutex for critical sections of a few instructions that many threads take: a waiter spins
// briefly, then yields, and only then sleeps in the kernel. A plain mutex puts a waiter to sleep
// at once, and the wake-up costs far more than the section it waited for. Not re-entrant.
#pragma once

#include <atomic>
#include <thread>

namespace platform {

// Tells the processor that this thread spins on a lock, so that it saves power and lets a sibling
// hardware thread run; nothing more than a compiler barrier where there is no such hint.
inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_ARCH) && __ARM_ARCH >= 7)
  asm volatile("yield" ::: "memory");
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

class SpinMutex {
 public:
  void lock() {
    int nExpected = kFree;
    if (m_nState.compare_exchange_strong(nExpected, kLocked, std::memory_order_acquire)) return;
    LockSlow();
  }
  bool try_lock() {
    int nExpected = kFree;
    return m_nState.compare_exchange_strong(nExpected, kLocked, std::memory_order_acquire);
  }
  void unlock() {
    if (m_nState.exchange(kFree, std::memory_order_release) == kLockedWithSleepers)
      m_nState.notify_one();
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kLocked = 1;
  static constexpr int kLockedWithSleepers = 2;

  void LockSlow() {
    for (int nSpin = 0; nSpin < 200; ++nSpin) {
      if (m_nState.load(std::memory_order_relaxed) == kFree && try_lock()) return;
      if (nSpin < 100) {
        CpuRelax();
      } else {
        std::this_thread::yield();
      }
    }
    // Announce a sleeper, so that the holder's unlock wakes one.
    while (m_nState.exchange(kLockedWithSleepers, std::memory_order_acquire) != kFree)
      m_nState.wait(kLockedWithSleepers, std::memory_order_relaxed);
  }

  std::atomic<int> m_nState{kFree};
};

}  // namespace platform
