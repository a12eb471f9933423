#include "engine/RecordList.h"

#include <bit>
#include <new>

bool CRecordList::Reserve(std::size_t nCapacity) {
  const std::size_t nSlots = std::bit_ceil(nCapacity < 1 ? std::size_t{1} : nCapacity);
  if (m_pSlots && nSlots <= m_nMask + 1) return true;
  std::unique_ptr<LogRecord*[]> pSlots(new (std::nothrow) LogRecord*[nSlots]);
  if (!pSlots) return false;
  for (std::size_t i = 0; i < m_nCount; ++i) pSlots[i] = m_pSlots[(m_nHead + i) & m_nMask];
  m_pSlots = std::move(pSlots);
  m_nMask = nSlots - 1;
  m_nHead = 0;
  return true;
}
