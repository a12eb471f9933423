/*
 * Passes and Close share one recursive mutex: passes nest on one thread, while a close from
 * another thread waits.
 */
#include "platform/ui/WindowGate.h"

namespace platform::ui {

WindowGate::Pass::Pass(WindowGate& gate) : m_gate(gate) {
  m_gate.m_mtx.lock();
  m_bHeld = m_gate.m_bOpen.load(std::memory_order_relaxed);
  if (!m_bHeld) m_gate.m_mtx.unlock();
}

WindowGate::Pass::~Pass() {
  if (m_bHeld) m_gate.m_mtx.unlock();
}

void WindowGate::Close() {
  std::lock_guard lock(m_mtx);
  m_bOpen.store(false, std::memory_order_release);
}

}  // namespace platform::ui
