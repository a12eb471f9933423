#include "platform/AutoResetEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Deadline.h"

namespace platform {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

// Sleeps while *pWord is 0, for at most pTimeout (null: no limit). Returns early on a wake, a
// signal, a word that is no longer 0, or for no reason at all: the caller looks again.
void FutexWaitWhileZero(std::atomic<std::uint32_t>* pWord, const timespec* pTimeout) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(pWord), FUTEX_WAIT_PRIVATE, 0u, pTimeout,
            nullptr, 0);
}

void FutexWakeOne(std::atomic<std::uint32_t>* pWord) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(pWord), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}

}  // namespace

// A waiter counts itself and then looks for the signal; Set raises the signal and then looks for
// waiters, all four sequentially consistent: either the waiter finds the signal, or Set finds the
// waiter and wakes it. A wake that comes before the waiter sleeps is not lost: the futex sleeps
// only while the word is still 0.
void AutoResetEvent::Set() {
  const int nSavedErrno = errno;  // a signal handler's caller must not see it change
  if (m_nSignalled.exchange(1, std::memory_order_seq_cst) == 0 &&
      m_nWaiters.load(std::memory_order_seq_cst) > 0) {
    FutexWakeOne(&m_nSignalled);
  }
  errno = nSavedErrno;
}

bool AutoResetEvent::TryConsume() {
  std::uint32_t nExpected = 1;
  return m_nSignalled.compare_exchange_strong(nExpected, 0, std::memory_order_seq_cst);
}

void AutoResetEvent::Wait() {
  if (TryConsume()) return;
  m_nWaiters.fetch_add(1, std::memory_order_seq_cst);
  while (!TryConsume()) FutexWaitWhileZero(&m_nSignalled, nullptr);
  m_nWaiters.fetch_sub(1, std::memory_order_relaxed);
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
  if (TryConsume()) return true;
  if (timeout <= std::chrono::milliseconds::zero()) return false;
  const auto deadline = platform::DeadlineAfter(timeout);
  m_nWaiters.fetch_add(1, std::memory_order_seq_cst);
  bool bConsumed = false;
  while (!(bConsumed = TryConsume())) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    const auto nsLeft = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec tsLeft{static_cast<time_t>(nsLeft / 1000000000),
                          static_cast<long>(nsLeft % 1000000000)};
    FutexWaitWhileZero(&m_nSignalled, &tsLeft);
  }
  m_nWaiters.fetch_sub(1, std::memory_order_relaxed);
  return bConsumed;
}

}  // namespace platform
