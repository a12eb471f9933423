// A first-in first-out list of record pointers over storage sized once: the engine's queue and
// free pool. Appending and removing never allocate, so logging in steady state allocates nothing.
// Not thread-safe: each list is guarded by its owner's lock.
#pragma once

#include <cstddef>
#include <memory>

struct LogRecord;

class CRecordList {
 public:
  // Sizes the storage for at least nCapacity pointers, keeping the records it holds in order;
  // false when memory is short.
  bool Reserve(std::size_t nCapacity);

  bool IsEmpty() const { return m_nCount == 0; }
  std::size_t GetCount() const { return m_nCount; }

  // False when the list is full.
  bool AddTail(LogRecord* pRecord) {
    if (m_nCount == m_nMask + 1 || !m_pSlots) return false;
    m_pSlots[(m_nHead + m_nCount++) & m_nMask] = pRecord;
    return true;
  }

  // Null when empty.
  LogRecord* RemoveHead() {
    if (m_nCount == 0) return nullptr;
    LogRecord* pRecord = m_pSlots[m_nHead];
    m_nHead = (m_nHead + 1) & m_nMask;
    --m_nCount;
    return pRecord;
  }

  // Moves up to nMax records from the head into ppOut, in order; returns how many. A block copy:
  // the writer holds the list's lock only for a moment however many it takes.
  std::size_t RemoveHead(LogRecord** ppOut, std::size_t nMax);

 private:
  std::unique_ptr<LogRecord*[]> m_pSlots;
  std::size_t m_nMask = 0;  // capacity - 1, capacity a power of two
  std::size_t m_nHead = 0;
  std::size_t m_nCount = 0;
};
