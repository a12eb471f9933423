// A test-only view into the engine's pool, queue and shutdown, and a callback output that a test
// can hold up at will.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/LogEngine.h"
#include "platform/LocalTime.h"

class CLogEngineTestAccess {
 public:
  // Exact while no message is on its way in or out.
  static std::size_t FreeCount(CLogEngine& engine) {
    return engine.m_ringPool.SizeApprox() + engine.m_nUntakenEnd - engine.m_nFirstUntaken.load();
  }
  // Records of the pool that were ever taken.
  static std::size_t TakenCount(CLogEngine& engine) { return engine.m_nFirstUntaken.load(); }
  static std::size_t QueuedCount(CLogEngine& engine) { return engine.m_ringQueue.SizeApprox(); }
  // The largest text storage among the free records that came back, in characters (those never
  // taken have none). Only while the engine is idle: the records are taken off the ring and put
  // back in their order.
  static std::size_t LargestFreeTextCapacity(CLogEngine& engine) {
    std::size_t nLargest = 0;
    for (std::size_t i = engine.m_ringPool.SizeApprox(); i > 0; --i) {
      CLogEngine::Slot nSlot;
      if (!engine.m_ringPool.TryPop(nSlot)) break;
      nLargest = std::max(nLargest, engine.m_records[nSlot].m_strLogMsg.capacity());
      engine.m_ringPool.TryPush(nSlot);
    }
    return nLargest;
  }
  static UINT RecordCount(CLogEngine& engine) { return engine.m_nRecordCount.load(); }
  static bool WriterStarted(CLogEngine& engine) {
    std::lock_guard lock(engine.m_mtxThreadStart);
    return engine.m_pWriterThread != nullptr;
  }
  // Log with a text as it stands, telling whether the engine accepted it.
  static bool LogAccepted(CLogEngine& engine, UINT nLevel, std::wstring_view strText) {
    if ((nLevel & engine.m_nLevelMask) == 0 || !engine.m_bRunning) return false;
    return engine.Submit(nLevel, strText);
  }
  // Queues a text as a caller does but does not wake the writer, as a caller that a signal stopped
  // between the two would not. False when no record is free.
  static bool QueueWithoutWaking(CLogEngine& engine, UINT nLevel, std::wstring_view strText) {
    CLogEngine::Slot nSlot;
    if (!engine.TakeFreeSlot(nSlot)) return false;
    LogRecord& record = engine.m_records[nSlot];
    record.m_stTime = platform::GetLocalTime();
    record.m_nLevel = nLevel;
    NormalizeLineEndsInto(record.m_strLogMsg, strText);
    while (!engine.m_ringQueue.TryPush(nSlot, std::memory_order_seq_cst)) std::this_thread::yield();
    return true;
  }
  // Takes a record and claims a queue position for it as a caller does, then stops for good
  // before publishing it, as a caller that a signal stops there. bClaimed is set once claimed.
  [[noreturn]] static void ClaimQueueAndStop(CLogEngine& engine, std::wstring_view strText,
                                             std::atomic<bool>& bClaimed) {
    CLogEngine::Slot nSlot;
    if (engine.TakeFreeSlot(nSlot)) {
      LogRecord& record = engine.m_records[nSlot];
      record.m_stTime = platform::GetLocalTime();
      record.m_nLevel = LOGLEVEL_INFO;
      NormalizeLineEndsInto(record.m_strLogMsg, strText);
      CLogEngine::ClaimNote& note = CLogEngine::ThisThreadsClaimNote();
      note.pRing.store(&engine.m_ringQueue);
      CLogEngine::QueuePos nPos;
      while (!engine.m_ringQueue.TryClaimPush(nPos, &note.nPos)) std::this_thread::yield();
      bClaimed = true;
    }
    for (;;) ::pause();
  }
  // Claims a free record of the pool's ring as a caller does, then stops for good before handing
  // its cell on. nPos is set to the position claimed before bClaimed.
  [[noreturn]] static void ClaimPoolAndStop(CLogEngine& engine, std::atomic<std::uint32_t>& nPos,
                                            std::atomic<bool>& bClaimed) {
    CLogEngine::QueuePos nClaimed;
    while (!engine.m_ringPool.TryClaimPop(nClaimed)) std::this_thread::yield();
    nPos = nClaimed;
    bClaimed = true;
    for (;;) ::pause();
  }
  // Where the writer's next push of a record back onto the pool's ring goes, and the ring's size.
  static std::uint32_t PoolPushPosition(CLogEngine& engine) { return engine.m_ringPool.PushPosition(); }
  static std::size_t PoolCapacity(CLogEngine& engine) { return engine.m_ringPool.Capacity(); }
  static bool WriterAsleep(CLogEngine& engine) { return engine.m_bWriterAsleep.load(); }
  // The first part of destruction: stop accepting, let the writer drain, wait for it.
  static void StopWriter(CLogEngine& engine) { engine.StopWriter(); }
  // The file output's lock: a test that holds it stops the writer at its next file line.
  static std::recursive_mutex& FileLock(CLogEngine& engine) { return engine.m_mtxFile; }
  static bool PurgeRunning(CLogEngine& engine) {
    std::lock_guard lock(engine.m_mtxPurge);
    return engine.m_pPurgeThread != nullptr;
  }
  static int FileDescriptor(CLogEngine& engine) {
    std::lock_guard lock(engine.m_mtxFile);
    return engine.m_file.IsOpen() ? engine.m_file.Descriptor() : -1;
  }
  // The storage the syslog output holds, in bytes; 0 while it is off.
  static std::size_t SyslogStorageBytes(CLogEngine& engine) {
    std::lock_guard lock(engine.m_mtxSyslog);
    return engine.m_pSyslog ? engine.m_pSyslog->StorageBytes() : 0;
  }
  static const CString& FileLogPath(CLogEngine& engine) { return engine.m_strFileLogPath; }
  static const CString& LogDir(CLogEngine& engine) { return engine.m_strLogDir; }
  static const CString& FileName(CLogEngine& engine) { return engine.m_strFileName; }
  static const CString& Prefix(CLogEngine& engine) { return engine.m_strPrefix; }
  // Waits until everything logged so far has passed the writer: queue empty, records back, and
  // the writer asleep. The counts alone take a record whose return to the pool is claimed and not
  // yet published for one that is back; the writer sleeps only once it has published it.
  static bool WaitIdle(CLogEngine& engine, std::size_t nFree) {
    return WaitUntilIdle([&] {
      return QueuedCount(engine) == 0 && FreeCount(engine) == nFree &&
             engine.m_bWriterAsleep.load(std::memory_order_seq_cst);
    });
  }

 private:
  template <typename Pred>
  static bool WaitUntilIdle(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
};

// Waits for a condition without a fixed sleep; false when it is still not met after the limit.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A callback output that records every text it receives and can be held shut: a record that
// reaches it while it is held waits inside the callback, holding up the writer.
class HeldCallback {
 public:
  static void Reset() {
    std::lock_guard lock(s_mutex);
    s_texts.clear();
    s_bHeld = false;
    s_nInside = 0;
  }
  static void Hold() {
    std::lock_guard lock(s_mutex);
    s_bHeld = true;
  }
  static void Release() {
    {
      std::lock_guard lock(s_mutex);
      s_bHeld = false;
    }
    s_cond.notify_all();
  }
  // Waits until the writer is inside the callback.
  static bool WaitInside() {
    std::unique_lock lock(s_mutex);
    return s_cond.wait_for(lock, std::chrono::seconds(20), [] { return s_nInside > 0; });
  }
  static bool WaitReceived(std::size_t nCount) {
    std::unique_lock lock(s_mutex);
    return s_cond.wait_for(lock, std::chrono::seconds(30),
                           [&] { return s_texts.size() >= nCount; });
  }
  static std::vector<CString> Texts() {
    std::lock_guard lock(s_mutex);
    return s_texts;
  }
  static void Callback(LogRecord* pRecord) {
    std::unique_lock lock(s_mutex);
    s_texts.push_back(pRecord->m_strLogMsg);
    ++s_nInside;
    s_cond.notify_all();
    s_cond.wait(lock, [] { return !s_bHeld; });
    --s_nInside;
    s_cond.notify_all();
  }

 private:
  static inline std::mutex s_mutex;
  static inline std::condition_variable s_cond;
  static inline std::vector<CString> s_texts;
  static inline bool s_bHeld = false;
  static inline int s_nInside = 0;
};
