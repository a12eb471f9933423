// Storage for every record that an engine may have, in one block sized at construction: a record
// is made in its slot and destroyed there, and the engine's pool and queue pass slot numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include <ctime>

#include "engine/LogRecord.h"

class CRecordStore {
 public:
  using Slot = std::uint32_t;

  CRecordStore() = default;
  CRecordStore(const CRecordStore&) = delete;
  CRecordStore& operator=(const CRecordStore&) = delete;
  ~CRecordStore() = default;  // the owner destroys the records it made first

  // Room for nSlots records, none made yet; false when memory is short.
  bool Init(std::size_t nSlots) {
    m_pBlock.reset(static_cast<LogRecord*>(::operator new(nSlots * sizeof(LogRecord), std::nothrow)));
    m_pStamps.reset(new (std::nothrow) timespec[nSlots]);
    m_nSlots = m_pBlock && m_pStamps ? nSlots : 0;
    return m_nSlots == nSlots;
  }
  std::size_t Capacity() const { return m_nSlots; }

  // A fresh record in a slot that holds none; needs no memory, so it cannot fail.
  LogRecord& Make(Slot nSlot) { return *::new (&m_pBlock.get()[nSlot]) LogRecord{}; }
  // Releases the text of a slot's record, leaving the slot without one.
  void Destroy(Slot nSlot) { (*this)[nSlot].~LogRecord(); }

  LogRecord& operator[](Slot nSlot) { return *std::launder(&m_pBlock.get()[nSlot]); }
  // The instant the record of a slot was stamped at, to the nanosecond, beside its local time.
  timespec& Stamp(Slot nSlot) { return m_pStamps[nSlot]; }

 private:
  struct FreeBlock {
    void operator()(LogRecord* pBlock) const { ::operator delete(pBlock); }
  };
  std::unique_ptr<LogRecord, FreeBlock> m_pBlock;
  std::unique_ptr<timespec[]> m_pStamps;
  std::size_t m_nSlots = 0;
};
