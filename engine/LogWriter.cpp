// The writer thread: drains the queue in order and serves every record to the outputs that are on.
// Everything here runs on the writer thread alone.
#include <string>

#include "engine/LogEngine.h"

namespace {

// Records taken from the queue per lock round trip.
constexpr std::size_t kDrainBatch = 256;
// "yyyy-mm-dd hh:mm:ss.mmm", two blanks and the level column.
constexpr std::size_t kShortestFileLine = 33;

}  // namespace

struct CLogEngine::WriterState {
  std::string strNarrow;  // the narrow form of the record being served; keeps its storage
  LogRecord* batch[kDrainBatch];
};

unsigned CLogEngine::ThreadProcessLog(CLogEngine* pEngine) {
  WriterState state;
  {
    std::lock_guard lock(pEngine->m_mtxFile);
    pEngine->m_strPendingLines.reserve(LOG_LINE_BUF_SIZE);
    // A file line is at least its time and level column long, and a group ends with the line
    // that fills the buffer: the line ends of a group never need more room than this.
    pEngine->m_nPendingLineEnds.reserve(LOG_LINE_BUF_SIZE / kShortestFileLine + 1);
  }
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
    if (nTaken == 0) break;
    for (std::size_t i = 0; i < nTaken; ++i) {
      ServeOutputs(*state.batch[i], state);
      // Back to the pool before the next record is served, so that a full pool refuses no more
      // messages than the records still queued explain.
      RecycleRecord(state.batch[i]);
    }
  }
  // Every line of the drain is on the disk before the writer waits again.
  FlushFileLines();
}

// Each output under its own lock, always in this order.
void CLogEngine::ServeOutputs(LogRecord& record, WriterState& state) {
  DeliverToCallback(record);
  DeliverToWindow(record);
  SendDatagram(record, state.strNarrow);
  AddFileLine(record);
}
