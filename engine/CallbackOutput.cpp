// The callback output: each record is handed to a plain function on the writer thread.
#include "engine/LogEngine.h"

void CLogEngine::SetCallback(LogCallback pfnCallback) {
  std::lock_guard lock(m_mtxCallback);
  m_pfnCallback = pfnCallback;
}

void CLogEngine::ClearCallback() {
  std::lock_guard lock(m_mtxCallback);
  m_pfnCallback = nullptr;
}
