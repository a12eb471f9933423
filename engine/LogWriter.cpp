// The writer thread: drains the queue in order and serves every record to the outputs that are on.
// Everything here runs on the writer thread alone.
#include <string>

#include "engine/LogEngine.h"

namespace {

// Records taken from the queue per lock round trip.
constexpr std::size_t kDrainBatch = 256;

}  // namespace

struct CLogEngine::WriterState {
  std::string strLineBuf;  // LOG_LINE_BUF_SIZE bytes, allocated once per writer thread
  LogRecord* batch[kDrainBatch];
};

unsigned CLogEngine::ThreadProcessLog(CLogEngine* pEngine) {
  WriterState state;
  state.strLineBuf.reserve(LOG_LINE_BUF_SIZE);
  while (pEngine->m_bRunning.load(std::memory_order_acquire)) {
    pEngine->m_hWakeEvent.Wait();
    pEngine->DrainQueue(state);
  }
  // A writer that starts only after destruction began still delivers what was queued before.
  pEngine->DrainQueue(state);
  return 0;
}

void CLogEngine::DrainQueue(WriterState& state) {
  for (;;) {
    std::size_t nTaken;
    {
      std::lock_guard lock(m_mtxQueue);
      nTaken = m_listQueue.RemoveHead(state.batch, kDrainBatch);
    }
    if (nTaken == 0) return;
    for (std::size_t i = 0; i < nTaken; ++i) ServeOutputs(*state.batch[i], state);
    RecycleRecords(state.batch, nTaken);
  }
}

void CLogEngine::ServeOutputs(LogRecord& record, WriterState& /*state*/) {
  std::lock_guard lock(m_mtxCallback);
  if (m_pfnCallback) m_pfnCallback(&record);
}
