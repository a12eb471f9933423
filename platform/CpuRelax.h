// A hint for loops that spin on memory another core is about to change.
#pragma once

#include <atomic>

namespace platform {

// Tells the processor that this thread spins, so that it saves power and lets a sibling hardware
// thread run; nothing more than a compiler barrier where there is no such hint.
inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_ARCH) && __ARM_ARCH >= 7)
  asm volatile("yield" ::: "memory");
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace platform
