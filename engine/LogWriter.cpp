// The writer thread: drains the queue in order and serves every record to the outputs that are on.
// Everything here runs on the writer thread alone.
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/LogEngine.h"

namespace {

// "yyyy-mm-dd hh:mm:ss.mmm", two blanks and the level column.
constexpr std::size_t kShortestFileLine = 33;

}  // namespace

struct CLogEngine::WriterState {
  std::string strNarrow;  // the narrow form of the record being served; keeps its storage
  // Records that were held (HoldRecords) are filtered by the mask once more up to this queue
  // position, which the writer takes from the release in its first drain past the hold.
  bool bPastHold = false;
  std::optional<QueuePos> nFilterHeldUntil;
};

unsigned CLogEngine::ThreadProcessLog(CLogEngine* pEngine) {
  pEngine->m_nWriterTid.store(static_cast<int>(::gettid()), std::memory_order_relaxed);
  WriterState state;
  {
    std::lock_guard lock(pEngine->m_mtxFile);
    pEngine->m_strPendingLines.reserve(LOG_LINE_BUF_SIZE);
    // A file line is at least its time and level column long, and a group ends with the line
    // that fills the buffer: the line ends of a group never need more room than this.
    pEngine->m_nPendingLineEnds.reserve(LOG_LINE_BUF_SIZE / kShortestFileLine + 1);
  }
  for (;;) {
    const std::chrono::milliseconds nLongest = pEngine->DrainQueue(state);
    if (!pEngine->m_bRunning.load(std::memory_order_acquire)) break;
    pEngine->SleepUntilWoken(nLongest);
  }
  // Destruction sets the event after it stops accepting: what was accepted before is all queued
  // by now, also for a writer that starts only after destruction began.
  pEngine->DrainQueue(state);
  pEngine->m_nWriterTid.store(0, std::memory_order_relaxed);
  return 0;
}

// The writer's half of the wake-up (the caller's half is at the end of Submit). The flag is set
// before the last look at the queue, both sequentially consistent, so that a record published
// after that look is followed by a caller that finds the flag set and sets the event. A record
// whose caller read the flag before it was set was published before this look: the look finds
// it, or finds an earlier record not yet published, whose caller then wakes the writer. The event
// keeps a signal that nobody waited for: a wake meant for a sleep that did not happen only makes
// the next wait return at once, and the writer looks again.
// An output with work of its own (a syslog backlog waiting for its collector) limits the sleep.
void CLogEngine::SleepUntilWoken(std::chrono::milliseconds nLongest) {
  // Held records are no reason to stay awake; the release wakes the writer as a caller does, its
  // store and this load of the hold sequentially consistent with the flag.
  m_bWriterAsleep.store(true, std::memory_order_seq_cst);
  if ((IsHolding() || !m_ringQueue.HasValueReady()) &&
      m_bRunning.load(std::memory_order_relaxed)) {
    if (nLongest > std::chrono::milliseconds::zero()) {
      m_hWakeEvent.WaitFor(nLongest);
    } else {
      m_hWakeEvent.Wait();
    }
  }
  m_bWriterAsleep.store(false, std::memory_order_relaxed);
}

bool CLogEngine::PassesHeldFilter(WriterState& state, QueuePos nPos, const LogRecord& record) {
  if (static_cast<std::int32_t>(nPos - *state.nFilterHeldUntil) >= 0) {
    state.nFilterHeldUntil.reset();
    return true;
  }
  return (record.m_nLevel & m_nLevelMask.load(std::memory_order_relaxed)) != 0;
}

std::chrono::milliseconds CLogEngine::DrainQueue(WriterState& state) {
  if (IsHolding()) return PumpSyslog();
  // Once past, for good: an owner holds only before anything is logged, and releases once.
  if (!state.bPastHold) {
    state.bPastHold = true;
    if (m_nHoldState.load(std::memory_order_acquire) == kReleased) {
      state.nFilterHeldUntil = m_nHeldEnd.load(std::memory_order_relaxed);
    }
  }
  // A record whose caller has taken its place in the queue but not yet published it ends the
  // drain, and everything queued behind it waits: that caller wakes the writer once it has.
  Slot nSlot;
  for (std::uint32_t nServed = 1;; ++nServed) {
    // The writer is the queue's only consumer: the record it pops next has this position (but
    // for one passed over in a crash flush and taken late, which counts as a later one here).
    const QueuePos nPos = m_ringQueue.PopPosition();
    if (!PopQueued(nSlot)) break;
    if (!state.nFilterHeldUntil || PassesHeldFilter(state, nPos, m_records[nSlot])) {
      ServeOutputs(m_records[nSlot], m_records.Stamp(nSlot), state);
    }
    // Back to the pool before the next record is served, so that a full pool refuses no more
    // messages than the records still queued explain.
    RecycleRecord(nSlot);
    // With a file open, each group of lines written tells a flush how far the writer got
    // (AddFileLine). Without one, only the end of the drain would, which a steady flood may put
    // off for good; an output switched off has written whatever lines it held.
    if (nServed % kServedPerProgress == 0 && !m_bFileOn.load(std::memory_order_acquire)) {
      PublishServed();
    }
  }
  // Every line of the drain is on the disk before the writer waits again.
  FlushFileLines();
  // The syslog output sends what it can first, so that the marks take in what went.
  const std::chrono::milliseconds nSyslogWait = PumpSyslog();
  PublishServed();
  return nSyslogWait;
}

void CLogEngine::PublishServed() {
  // The writer is the queue's only consumer: every record before its pop position was served.
  const QueuePos nPopped = m_ringQueue.PopPosition();
  QueuePos nSyslogSent = nPopped;
  if (m_bSyslogOn.load(std::memory_order_acquire)) {
    std::lock_guard lock(m_mtxSyslog);
    if (m_pSyslog) {
      nSyslogSent =
          m_pSyslog->SentUpTo(nPopped, m_nSyslogSentPos.load(std::memory_order_relaxed));
    }
  }
  m_nSyslogSentPos.store(nSyslogSent, std::memory_order_release);
  m_nServedPos.store(nPopped, std::memory_order_release);
}

// Each output under its own lock, always in this order. The file comes last: a group of lines
// written there publishes the records served so far, each of them already given to syslog.
void CLogEngine::ServeOutputs(LogRecord& record, const timespec& ts, WriterState& state) {
  DeliverToCallback(record);
  DeliverToWindow(record);
  SendDatagram(record, state.strNarrow);
  SendToSyslog(record, ts);
  AddFileLine(record);
}
