// The callback output: each record is handed to a plain function on the writer thread.
#include "engine/LogEngine.h"

void CLogEngine::SetCallback(LogCallback pfnCallback) {
  std::lock_guard lock(m_mtxCallback);
  m_pfnCallback = pfnCallback;
  m_bCallbackOn.store(pfnCallback != nullptr, std::memory_order_release);
}

void CLogEngine::ClearCallback() { SetCallback(nullptr); }

void CLogEngine::DeliverToCallback(LogRecord& record) {
  if (!m_bCallbackOn.load(std::memory_order_acquire)) return;
  std::lock_guard lock(m_mtxCallback);
  if (m_pfnCallback) m_pfnCallback(&record);
}
