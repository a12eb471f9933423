// Flush: waiting, bounded, until the writer has served everything accepted before the call.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "engine/LogEngine.h"
#include "platform/Deadline.h"
#include "platform/WindowMessage.h"

bool CLogEngine::HasServedUpTo(QueuePos nMark) const {
  // Positions wrap around; the writer is never 2^31 records past a mark that a waiter still holds.
  const QueuePos nServed = m_nServedPos.load(std::memory_order_acquire);
  return static_cast<std::int32_t>(nServed - nMark) >= 0;
}

bool CLogEngine::IsFlushedUpTo(QueuePos nMark) const {
  const QueuePos nSent = m_nSyslogSentPos.load(std::memory_order_acquire);
  return HasServedUpTo(nMark) && static_cast<std::int32_t>(nSent - nMark) >= 0;
}

bool CLogEngine::IsWriterThread() const {
  return m_nWriterTid.load(std::memory_order_relaxed) == static_cast<int>(::gettid());
}

bool CLogEngine::IsWindowTargetThread() {
  if (!m_bWindowOn.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(m_mtxWindow);
  return m_hWndTarget && platform::IsWindowThread(m_hWndTarget);
}

bool CLogEngine::Flush(std::chrono::milliseconds timeout) {
  // Destruction has switched the callback and window outputs off: what a flush promises cannot
  // be kept, and destruction writes the rest to the file itself.
  if (!m_bRunning.load(std::memory_order_acquire)) return false;
  // Every message accepted before this call took a lower position: a caller's push came first.
  const QueuePos nMark = m_ringQueue.PushPosition();
  if (IsFlushedUpTo(nMark)) return true;
  // Held records wait for their owner's release, which may never come while this waits.
  if (IsHolding()) return false;
  // Waiting could only time out where the writer needs this very thread to get on: the writer
  // itself (in the callback or a window delivery), and the window output's target thread, which
  // has to take every delivery.
  if (IsWriterThread() || IsWindowTargetThread()) return false;

  // No wake-up is needed: each record before the mark was published by a caller that woke the
  // writer if it slept, and the writer records its progress at the end of every drain. Polling
  // keeps the writer's side at one store per drain; the step grows to a millisecond.
  const auto deadline = platform::DeadlineAfter(timeout);
  auto step = std::chrono::microseconds(20);
  while (!IsFlushedUpTo(nMark)) {
    const auto now = std::chrono::steady_clock::now();
    // Destruction that begins meanwhile ends the wait too: a syslog backlog could otherwise keep
    // this call inside an engine that is going away.
    if (now >= deadline || !m_bRunning.load(std::memory_order_acquire)) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, deadline - now));
    step = std::min<std::chrono::microseconds>(step * 2, std::chrono::milliseconds(1));
  }
  return true;
}
