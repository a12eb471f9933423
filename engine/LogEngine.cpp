// Construction, the caller's side of logging (filter, format, record, queue) and shutdown.
#include "engine/LogEngine.h"

#include <algorithm>
#include <cstdarg>
#include <new>
#include <thread>
#include <vector>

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
  // Both lists can hold every record that may ever exist, so that appending never allocates.
  while (!(m_listPool.Reserve(std::max<std::size_t>(records.size(), LOG_RECORD_LIMIT)) &&
           m_listQueue.Reserve(std::max<std::size_t>(records.size(), LOG_RECORD_LIMIT)))) {
    const std::size_t nKeep = records.size() / 2;
    for (std::size_t i = nKeep; i < records.size(); ++i) delete records[i];
    records.resize(nKeep);
  }
  for (LogRecord* pRecord : records) m_listPool.AddTail(pRecord);
  m_nRecordCount = static_cast<UINT>(records.size());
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

  bool bWasEmpty;
  {
    std::lock_guard lock(m_mtxQueue);
    bWasEmpty = m_listQueue.IsEmpty();
    m_listQueue.AddTail(pRecord);  // cannot fail: the list holds every record there is
  }
  // A writer that finds the queue empty waits for the event; while the queue is not empty, either
  // the event is set or the writer is still draining, so only the first record needs a wake.
  if (bWasEmpty) m_hWakeEvent.Set();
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
  std::lock_guard lock(m_mtxPool);
  if (LogRecord* pRecord = m_listPool.RemoveHead()) return pRecord;
  if (!m_bDynamicPool || m_nRecordCount >= LOG_RECORD_LIMIT) return nullptr;
  LogRecord* pRecord = new (std::nothrow) LogRecord{};
  if (pRecord) ++m_nRecordCount;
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
  std::lock_guard lock(m_mtxPool);
  if (m_bDynamicPool && m_listPool.GetCount() > m_nPoolSize) {
    delete pRecord;
    --m_nRecordCount;
  } else {
    m_listPool.AddTail(pRecord);
  }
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
  std::size_t nFreed = 0;
  {
    std::lock_guard lock(m_mtxQueue);
    while (LogRecord* pRecord = m_listQueue.RemoveHead()) {
      delete pRecord;
      ++nFreed;
    }
  }
  std::lock_guard lock(m_mtxPool);
  while (LogRecord* pRecord = m_listPool.RemoveHead()) {
    delete pRecord;
    ++nFreed;
  }
  return nFreed;
}
