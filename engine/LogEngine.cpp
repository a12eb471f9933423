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
#include "platform/ThreadScratch.h"
#include "platform/WideFormat.h"

CLogEngine::CLogEngine(UINT nPoolSize) : m_nPoolSize(nPoolSize) {
  std::vector<LogRecord*> records;
  try {
    records.reserve(std::min<std::size_t>(nPoolSize, 1u << 20));
    for (UINT i = 0; i < m_nPoolSize; ++i) {
      LogRecord* pRecord = new (std::nothrow) LogRecord{};
      if (!pRecord) break;
      records.push_back(pRecord);
    }
  } catch (const std::bad_alloc&) {
    // The pool is as large as memory allowed.
  }
  // Both rings get a cell for every record that may ever exist (see m_ringQueue).
  while (!(m_ringPool.Init(std::max<std::size_t>(records.size(), LOG_RECORD_LIMIT)) &&
           m_ringQueue.Init(std::max<std::size_t>(records.size(), LOG_RECORD_LIMIT)))) {
    const std::size_t nKeep = records.size() / 2;
    for (std::size_t i = nKeep; i < records.size(); ++i) delete records[i];
    records.resize(nKeep);
  }
  for (LogRecord* pRecord : records) m_ringPool.TryPush(pRecord);
  m_nRecordCount.store(static_cast<UINT>(records.size()), std::memory_order_relaxed);
}

CLogEngine::~CLogEngine() {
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

bool CLogEngine::Submit(UINT nLevel, std::wstring_view strText) {
  StartWriterIfNeeded();
  if (!m_bRunning.load(std::memory_order_acquire)) return false;

  LogRecord* pRecord = TakeFreeRecord();
  if (!pRecord) return false;
  pRecord->m_stTime = platform::GetLocalTime();
  pRecord->m_nLevel = nLevel;
  NormalizeLineEndsInto(pRecord->m_strLogMsg, strText);

  // Positions in the queue are taken in order of acceptance. The positions from the writer's
  // current pop up to this one each stand for a record of their own, and the ring has a cell for
  // every record, so the cell this push claims was always handed on by the writer's pop a lap
  // earlier: the push never finds the ring full, and the loop never turns.
  while (!m_ringQueue.TryPush(pRecord, std::memory_order_seq_cst)) platform::CpuRelax();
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

void CLogEngine::StartWriterIfNeeded() {
  if (m_bWriterStarted.load(std::memory_order_acquire)) return;
  std::lock_guard lock(m_mtxThreadStart);
  // Checked under the lock so that no writer starts after destruction has looked for one.
  if (m_pWriterThread || !m_bRunning.load(std::memory_order_acquire)) return;
  m_pWriterThread = platform::WorkerThread::Start([this] { ThreadProcessLog(this); });
  m_bWriterStarted.store(m_pWriterThread != nullptr, std::memory_order_release);
}

LogRecord* CLogEngine::TakeFreeRecord() {
  LogRecord* pRecord = nullptr;
  if (m_ringPool.TryPop(pRecord)) return pRecord;
  if (!m_bDynamicPool) return nullptr;
  // A place among the records that may exist is claimed before the record is made, so that
  // callers racing here never make more than the limit (and the rings' cells) allow.
  UINT nCount = m_nRecordCount.load(std::memory_order_relaxed);
  do {
    if (nCount >= LOG_RECORD_LIMIT) return nullptr;
  } while (!m_nRecordCount.compare_exchange_weak(nCount, nCount + 1, std::memory_order_relaxed));
  pRecord = new (std::nothrow) LogRecord{};
  if (!pRecord) m_nRecordCount.fetch_sub(1, std::memory_order_relaxed);
  return pRecord;
}

void CLogEngine::RecycleRecord(LogRecord* pRecord) {
  if (pRecord->m_strLogMsg.capacity() > LOG_RECORD_KEEP_CHARS) {
    // Freed here on the writer rather than by the next caller, which then finds room for a
    // typical message and allocates nothing.
    CString strFresh;
    strFresh.reserve(LOG_RECORD_FRESH_CHARS);
    pRecord->m_strLogMsg.swap(strFresh);
  }
  // Records are made only up to the growth limit, so a pool of at least that size never holds
  // more than its size: the writer then leaves the callers' counter of the pool alone.
  if (m_bDynamicPool && m_nPoolSize < LOG_RECORD_LIMIT && m_ringPool.SizeApprox() > m_nPoolSize) {
    delete pRecord;
    m_nRecordCount.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  // The pool has a cell for every record there is, so a push fails only on the cell of a caller
  // that claimed it a whole lap of the ring ago and has lost its core before letting it go. The
  // writer lets that caller run; no caller ever waits for this.
  while (!m_ringPool.TryPush(pRecord)) std::this_thread::yield();
}

void CLogEngine::StopWriter() {
  if (m_bWriterStopped) return;
  m_bWriterStopped = true;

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
}

std::size_t CLogEngine::FreeAllRecords() {
  // The writer has stopped and nobody calls the engine any more: both rings are at rest.
  std::size_t nFreed = 0;
  LogRecord* pRecord = nullptr;
  while (m_ringQueue.TryPop(pRecord) || m_ringPool.TryPop(pRecord)) {
    delete pRecord;
    ++nFreed;
  }
  return nFreed;
}
