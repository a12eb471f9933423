#include "platform/AutoResetEvent.h"

namespace platform {

void AutoResetEvent::Set() {
  bool bWake;
  {
    std::lock_guard lock(m_mutex);
    if (m_bSignalled) return;
    m_bSignalled = true;
    bWake = m_nWaiters > 0;
  }
  if (bWake) m_cond.notify_one();
}

void AutoResetEvent::Wait() {
  std::unique_lock lock(m_mutex);
  ++m_nWaiters;
  m_cond.wait(lock, [this] { return m_bSignalled; });
  --m_nWaiters;
  m_bSignalled = false;
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  ++m_nWaiters;
  const bool bSignalled = m_cond.wait_for(lock, timeout, [this] { return m_bSignalled; });
  --m_nWaiters;
  if (bSignalled) m_bSignalled = false;
  return bSignalled;
}

}  // namespace platform
