// The log engine: accepts leveled messages from any thread, stamps and queues them in records of a
// pool filled at construction, and serves them in order on one writer thread to the outputs that
// are switched on. This is the one header an owner of an engine includes.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

#include "engine/LineEnds.h"
#include "engine/LogLevel.h"
#include "engine/LogRecord.h"
#include "engine/RecordList.h"
#include "platform/AutoResetEvent.h"
#include "platform/Types.h"
#include "platform/WorkerThread.h"

// Records in existence at which on-demand creation stops.
inline constexpr UINT LOG_RECORD_LIMIT = 5000;
// Bytes of the writer thread's line buffer.
inline constexpr std::size_t LOG_LINE_BUF_SIZE = 655350;
// How long destruction waits for the writer thread before it tells the user, in milliseconds.
inline constexpr int LOG_WRITER_STOP_TIMEOUT = 10000;

class CLogEngine {
 public:
  // Pre-allocates nPoolSize records (fewer when memory runs out). Starts no thread.
  explicit CLogEngine(UINT nPoolSize);
  // Accepts nothing more, lets the writer deliver what was queued, stops it and frees every
  // record. Nobody may call the engine once this has begun.
  ~CLogEngine();

  CLogEngine(const CLogEngine&) = delete;
  CLogEngine& operator=(const CLogEngine&) = delete;

  // Formats the message (Windows wide conventions: %s takes a wide text) and queues it when its
  // level shares a bit with m_nLevelMask. Never waits for an output: when no record is free the
  // message is dropped without notice. Any thread.
  void Log(UINT nLevel, const wchar_t* szFormat, ...);

  // Callback output. Changing it waits for a delivery in progress to end.
  void SetCallback(LogCallback pfnCallback);
  void ClearCallback();

  // The level filter; the owner may overwrite it at any time.
  std::atomic<UINT> m_nLevelMask{0xFFFFFFFFu};

 private:
  friend class CLogEngineTestAccess;
  struct WriterState;

  static unsigned ThreadProcessLog(CLogEngine* pEngine);
  void StartWriterIfNeeded();
  LogRecord* TakeFreeRecord();
  void DrainQueue(WriterState& state);
  void ServeOutputs(LogRecord& record, WriterState& state);
  void RecycleRecords(LogRecord* const* ppRecords, std::size_t nCount);
  void StopWriter();
  std::size_t FreeAllRecords();

  bool m_bDynamicPool = true;
  LogCallback m_pfnCallback = nullptr;
  UINT m_nRecordCount = 0;  // records in existence; guarded by m_mtxPool
  UINT m_nPoolSize = 0;     // records pre-allocated, and the free pool's keep limit
  std::unique_ptr<platform::WorkerThread> m_pWriterThread;

  // One lock per piece of shared state; no path holds two of them at once.
  std::recursive_mutex m_mtxQueue;
  std::recursive_mutex m_mtxPool;
  std::recursive_mutex m_mtxCallback;
  std::recursive_mutex m_mtxThreadStart;

  platform::AutoResetEvent m_hWakeEvent;
  CRecordList m_listQueue;  // waiting to be written, oldest at the head
  CRecordList m_listPool;   // free records, taken at the head and returned at the tail
  std::atomic<bool> m_bRunning{true};
  bool m_bWriterStopped = false;  // owner's thread only
};
