// Construction, the caller's side of logging (filter, format, record, queue) and shutdown.
#include "engine/LogEngine.h"

#include <algorithm>
#include <cstdarg>
#include <new>
#include <thread>
#include <vector>

#include "platform/CpuRelax.h"
#include "platform/Debug.h"
#include "platform/LocalTime.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/ThreadScratch.h"
#include "platform/WideFormat.h"

namespace {

// Fills in the code location of a record that has none, into the storage its texts kept.
void SetCodeLocation(LogRecord& record, const char* szFile, int nLine, const char* szFunc) {
  if (szFile) platform::AppendWellFormedUtf8(record.m_strCodeFile, szFile);
  if (szFunc) platform::AppendWellFormedUtf8(record.m_strCodeFunc, szFunc);
  record.m_nCodeLine = std::max(nLine, 0);
}

// Empties a location text of a record that came back, and gives back its storage when a long one
// made it grow, as for the message's own text. A record is made without a location and comes back
// to the pool without one, so a caller without a location has nothing to clear, and no record ever
// shows the location of the message it carried before.
void ClearCodeText(std::string& strText) {
  if (strText.capacity() > LOG_RECORD_KEEP_CHARS) {
    std::string().swap(strText);
  } else {
    strText.clear();
  }
}

}  // namespace

CLogEngine::CLogEngine(UINT nPoolSize) : m_nPoolSize(nPoolSize) {
  // A slot for every record that may ever exist: the pool's records, and up to the growth limit
  // those that a smaller pool may make later. The pool is as large as memory allows.
  const auto initSlots = [this](std::size_t nSlots) {
    return nSlots < platform::IndexStack::kNone && m_records.Init(nSlots) &&
           m_ringPool.Init(nSlots) && m_stackUnused.Init(nSlots) && m_ringQueue.Init(nSlots);
  };
  std::size_t nRecords = nPoolSize;
  while (!initSlots(std::max<std::size_t>(nRecords, LOG_RECORD_LIMIT))) {
    if (nRecords == 0) {
      // Not even room for the growth limit's slots: an engine without records drops everything.
      initSlots(0);
      break;
    }
    nRecords /= 2;
  }
  // Pushed in reverse, so that the lowest slot is made first.
  for (std::size_t i = m_records.Capacity(); i-- > nRecords;) {
    m_stackUnused.Push(static_cast<Slot>(i));
  }
  // The pool's records wait untaken in slots 0 to nRecords - 1 (see m_nFirstUntaken), their
  // storage allocated; each is made, with its empty text, when it is first taken.
  m_nUntakenEnd = static_cast<Slot>(nRecords);
  m_nRecordCount.store(static_cast<UINT>(nRecords), std::memory_order_relaxed);
}

CLogEngine::~CLogEngine() {
  // Off the crash flush table first: a fatal signal from now on does not wait for this writer.
  SetCrashFlush(false);
  StopWriter();
  StopPurge();
  [[maybe_unused]] const std::size_t nFreed = FreeAllRecords();
  QL_ASSERT(nFreed == m_nRecordCount);
}

void CLogEngine::Log(UINT nLevel, const wchar_t* szFormat, ...) {
  if (!m_bRunning.load(std::memory_order_acquire)) return;
  if ((nLevel & m_nLevelMask.load(std::memory_order_relaxed)) == 0) return;

  // Each thread formats into storage of its own that keeps its size between calls.
  CString& strFormatted = platform::GetThreadScratch().strMessage;
  va_list args;
  va_start(args, szFormat);
  platform::FormatV(strFormatted, szFormat, args);
  va_end(args);
  Submit(nLevel, strFormatted);
}

bool CLogEngine::Accepts(UINT nLevel) const {
  return m_bRunning.load(std::memory_order_acquire) &&
         (nLevel & m_nLevelMask.load(std::memory_order_relaxed)) != 0;
}

void CLogEngine::Log(UINT nLevel, const char* szFormat, ...) {
  if (!Accepts(nLevel)) return;
  platform::Utf8Message message;
  va_list args;
  va_start(args, szFormat);
  message.FormatV(szFormat, args);
  va_end(args);
  Submit(nLevel, message.Wide());
}

void CLogEngine::LogWithSource(UINT nLevel, std::wstring_view strText, const char* szFile,
                               int nLine, const char* szFunction) {
  if (!Accepts(nLevel)) return;
  Submit(nLevel, strText.substr(0, std::min(strText.find(L'\0'), platform::kMaxFormattedUnits)),
         szFile, nLine, szFunction);
}

void CLogEngine::LogUtf8(UINT nLevel, platform::Utf8Writer pfnWrite, const void* pContext) {
  if (!Accepts(nLevel)) return;
  platform::Utf8Message message;
  message.Write(pfnWrite, pContext);
  Submit(nLevel, message.Wide());
}

bool CLogEngine::Submit(UINT nLevel, std::wstring_view strText, const char* szCodeFile,
                        int nCodeLine, const char* szCodeFunc) {
  StartWriterIfNeeded();
  if (!m_bRunning.load(std::memory_order_acquire)) return false;

  Slot nSlot;
  if (!TakeFreeSlot(nSlot)) {
    m_nDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  LogRecord& record = m_records[nSlot];
  timespec& ts = m_records.Stamp(nSlot);
  clock_gettime(CLOCK_REALTIME, &ts);
  record.m_stTime = platform::ToLocalTime(ts);
  record.m_nLevel = nLevel;
  NormalizeLineEndsInto(record.m_strLogMsg, strText);
  if (szCodeFile || szCodeFunc || nCodeLine > 0) {
    SetCodeLocation(record, szCodeFile, nCodeLine, szCodeFunc);
  }

  // Positions in the queue are taken in order of acceptance. The positions from the writer's
  // current pop up to this one each stand for a slot of their own, and the ring has a cell for
  // every slot, so the cell this push claims was always handed on by the writer's pop a lap
  // earlier: the push never finds the ring full, and the loop never turns.
  // The note tells a fatal signal's handler on this thread which cell it may have claimed.
  ClaimNote& note = ThisThreadsClaimNote();
  note.pRing.store(&m_ringQueue, std::memory_order_relaxed);
  while (!m_ringQueue.TryPush(nSlot, std::memory_order_seq_cst, &note.nPos)) platform::CpuRelax();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  note.pRing.store(nullptr, std::memory_order_relaxed);
  // The writer stores its flag and then looks for a record before it waits (SleepUntilWoken);
  // this caller publishes its record and then reads the flag, all four sequentially consistent,
  // so at least one side sees the other's store: the writer finds this record, or this caller
  // finds the writer asleep. Only the caller that clears the flag sets the event; the others pay
  // one read of a line that only a sleeping writer writes.
  if (m_bWriterAsleep.load(std::memory_order_seq_cst) &&
      m_bWriterAsleep.exchange(false, std::memory_order_relaxed)) {
    m_hWakeEvent.Set();
  }
  return true;
}

void CLogEngine::HoldRecords() { m_nHoldState.store(kHolding, std::memory_order_seq_cst); }

void CLogEngine::ReleaseRecords() {
  // The owner's thread alone releases, and destruction, which no call of the owner's overlaps.
  if (!IsHolding()) return;
  // The end first: a writer that sees the release sees where the held records end.
  m_nHeldEnd.store(m_ringQueue.PushPosition(), std::memory_order_relaxed);
  m_nHoldState.store(kReleased, std::memory_order_seq_cst);
  // The writer's half is in SleepUntilWoken: it stores its flag, then looks at the hold.
  if (m_bWriterAsleep.load(std::memory_order_seq_cst) &&
      m_bWriterAsleep.exchange(false, std::memory_order_relaxed)) {
    m_hWakeEvent.Set();
  }
}

std::uint64_t CLogEngine::GetDroppedCount() const {
  return m_nDropped.load(std::memory_order_relaxed);
}

void CLogEngine::StartWriterIfNeeded() {
  if (m_bWriterStarted.load(std::memory_order_acquire)) return;
  std::lock_guard lock(m_mtxThreadStart);
  // Checked under the lock so that no writer starts after destruction has looked for one.
  if (m_pWriterThread || !m_bRunning.load(std::memory_order_acquire)) return;
  m_pWriterThread = platform::WorkerThread::Start([this] { ThreadProcessLog(this); });
  m_bWriterStarted.store(m_pWriterThread != nullptr, std::memory_order_release);
}

bool CLogEngine::TakeFreeSlot(Slot& nSlot) {
  if (m_ringPool.TryPop(nSlot)) return true;
  // The ring holds every record that came back; a record never taken before is taken only when
  // the ring has none, so that the records in use are as few as the messages in flight need.
  Slot nUntaken = m_nFirstUntaken.load(std::memory_order_relaxed);
  while (nUntaken < m_nUntakenEnd) {
    if (m_nFirstUntaken.compare_exchange_weak(nUntaken, nUntaken + 1,
                                              std::memory_order_relaxed)) {
      nSlot = nUntaken;
      m_records.Make(nSlot);
      return true;
    }
  }
  // Only a pool smaller than the growth limit has unused slots, one for each record it may still
  // make: callers racing here never make more than the limit allows.
  if (!m_bDynamicPool || !m_stackUnused.TryPop(nSlot)) return false;
  m_records.Make(nSlot);
  m_nRecordCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void CLogEngine::RecycleRecord(Slot nSlot) {
  LogRecord& record = m_records[nSlot];
  if (record.m_strLogMsg.capacity() > LOG_RECORD_KEEP_CHARS) {
    // Freed here on the writer rather than by the next caller, which then finds room for a
    // typical message and allocates nothing.
    CString strFresh;
    strFresh.reserve(LOG_RECORD_FRESH_CHARS);
    record.m_strLogMsg.swap(strFresh);
  }
  ClearCodeText(record.m_strCodeFile);
  ClearCodeText(record.m_strCodeFunc);
  record.m_nCodeLine = 0;
  // A pool that grew gives records back once it holds more than its size. What the pool holds is
  // counted as the records in existence less those queued and this one, which counts a record
  // that a caller is filling as free: under load the pool may shrink a little early. A pool at
  // least as large as the growth limit never grows, and the writer leaves the count alone.
  if (m_bDynamicPool && m_nPoolSize < LOG_RECORD_LIMIT && PoolExceedsItsSize()) {
    m_records.Destroy(nSlot);
    m_nRecordCount.fetch_sub(1, std::memory_order_relaxed);
    m_stackUnused.Push(nSlot);
    return;
  }
  // The pool has a cell for every slot, so a push fails only on the cell of a caller that claimed
  // it a whole lap of the ring ago and has lost its core before letting it go. The writer lets
  // that caller run; no caller ever waits for this. A caller that dies there never lets it go:
  // during a crash flush the record stays out of the pool instead.
  while (!m_ringPool.TryPush(nSlot)) {
    if (m_bCrashFlushing.load(std::memory_order_relaxed)) return;
    std::this_thread::yield();
  }
}

void CLogEngine::StopWriter() {
  if (m_bWriterStopped) return;
  m_bWriterStopped = true;

  // What an owner held and never released is served to the outputs that are on, as the rest is.
  ReleaseRecords();
  m_bRunning.store(false, std::memory_order_release);
  std::this_thread::yield();
  // The window and callback outputs are switched off at once; the datagram and the file stay on
  // until the writer has drained to them what was queued before destruction began.
  ClearWindowTarget();
  ClearCallback();
  m_hWakeEvent.Set();

  std::unique_ptr<platform::WorkerThread> pWriter;
  {
    std::lock_guard lock(m_mtxThreadStart);
    pWriter = std::move(m_pWriterThread);
  }
  if (pWriter) {
    if (!pWriter->WaitFor(std::chrono::milliseconds(LOG_WRITER_STOP_TIMEOUT))) {
      platform::ShowMessageBox(L"ThreadProcessLog thread timed-out");
    }
    // Nothing is freed while the writer can still touch it.
    pWriter->Join();
  }
  CloseUdpTarget();
  CloseLogFile();
  // Last, as it may wait a little for a collector that is away.
  CloseSyslogTarget();
}

bool CLogEngine::PoolExceedsItsSize() const {
  const std::size_t nRecords = m_nRecordCount.load(std::memory_order_relaxed);
  // The queue's count may be the newer of the two: never less than nothing free.
  const std::size_t nNotFree = m_ringQueue.SizeApprox() + 1;
  return nRecords > nNotFree && nRecords - nNotFree > m_nPoolSize;
}

std::size_t CLogEngine::FreeAllRecords() {
  // The writer has stopped and nobody calls the engine any more. The records never taken were
  // never made: they go with the block. The slots on the unused stack hold none.
  std::vector<bool> bUnmade(m_records.Capacity());
  const Slot nFirstUntaken = m_nFirstUntaken.load(std::memory_order_relaxed);
  for (Slot i = nFirstUntaken; i < m_nUntakenEnd; ++i) bUnmade[i] = true;
  std::size_t nFreed = m_nUntakenEnd - nFirstUntaken;
  Slot nSlot;
  while (m_stackUnused.TryPop(nSlot)) bUnmade[nSlot] = true;
  for (std::size_t i = 0; i < m_records.Capacity(); ++i) {
    if (bUnmade[i]) continue;
    m_records.Destroy(static_cast<Slot>(i));
    ++nFreed;
  }
  return nFreed;
}
