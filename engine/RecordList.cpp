/*
 * Grows the ring and empties it in blocks; its power-of-two size lets a mask do the wrapping.
 */
#include "engine/RecordList.h"

#include <bit>
#include <algorithm>
#include <cstring>
#include <new>

bool CRecordList::Reserve(std::size_t nCapacity) {
  const std::size_t nSlots = std::bit_ceil(nCapacity < 1 ? std::size_t{1} : nCapacity);
  if (m_pSlots && nSlots <= m_nMask + 1) return true;
  std::unique_ptr<LogRecord*[]> pSlots(new (std::nothrow) LogRecord*[nSlots]);
  if (!pSlots) return false;
  // Copies in queue order from slot 0, so the old head and mask must stay unchanged until this is
  // done.
  for (std::size_t i = 0; i < m_nCount; ++i) pSlots[i] = m_pSlots[(m_nHead + i) & m_nMask];
  m_pSlots = std::move(pSlots);
  m_nMask = nSlots - 1;
  m_nHead = 0;
  return true;
}

std::size_t CRecordList::RemoveHead(LogRecord** ppOut, std::size_t nMax) {
  const std::size_t nTaken = std::min(nMax, m_nCount);
  const std::size_t nFirst = std::min(nTaken, m_nMask + 1 - m_nHead);  // up to the storage's end
  std::memcpy(ppOut, &m_pSlots[m_nHead], nFirst * sizeof(LogRecord*));
  // With 8 slots, head 6 and 5 taken, 2 come from the end and 3 from slot 0.
  std::memcpy(ppOut + nFirst, &m_pSlots[0], (nTaken - nFirst) * sizeof(LogRecord*));
  m_nHead = (m_nHead + nTaken) & m_nMask;
  m_nCount -= nTaken;
  return nTaken;
}
