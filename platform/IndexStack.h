// A last-in first-out stack of small indices that any number of threads push to and pop from
// without a lock, and that allocates nothing once it is sized: the engine's free records, by the
// slot each has in the engine's record table.
//
// A Treiber stack over an array of links: the head word holds the top index and a tag that every
// successful push and pop changes. The tag is what makes a pop safe against an index that was
// popped and pushed back between the pop's read of the head and its exchange (the ABA problem):
// the exchange then fails and the pop reads again. A thread that loses its core in the middle of
// a push or a pop holds up nobody; the others' exchanges succeed, and its own retries.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/CacheLine.h"

namespace platform {

class IndexStack {
 public:
  using Index = std::uint32_t;
  // The index that stands for "none"; the largest index a stack can hold is one below it.
  static constexpr Index kNone = UINT32_MAX;

  IndexStack() = default;
  IndexStack(const IndexStack&) = delete;
  IndexStack& operator=(const IndexStack&) = delete;

  // Sizes an empty stack for the indices 0 to nCapacity - 1. False when memory is short or the
  // capacity too large. Before any push or pop only. The links are left as they come: a push
  // writes an index's link before the index can be reached, so the memory of a large stack that
  // holds few indices is never touched.
  bool Init(std::size_t nCapacity) {
    if (nCapacity >= kNone) return false;
    std::unique_ptr<Index[]> pNext(new (std::nothrow) Index[nCapacity]);
    if (!pNext) return false;
    m_pNext = std::move(pNext);
    m_nCapacity = nCapacity;
    m_nHead.store(Pack(0, kNone), std::memory_order_relaxed);
    return true;
  }

  std::size_t Capacity() const { return m_nCapacity; }

  // nIndex must be below the capacity and not on the stack. Whatever the pusher wrote before is
  // visible to the thread that pops the index.
  void Push(Index nIndex) {
    std::uint64_t nHead = m_nHead.load(std::memory_order_relaxed);
    do {
      Link(nIndex).store(Top(nHead), std::memory_order_relaxed);
    } while (!m_nHead.compare_exchange_weak(nHead, Pack(Tag(nHead) + 1, nIndex),
                                            std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
  }

  // False when the stack is empty.
  bool TryPop(Index& nIndex) {
    std::uint64_t nHead = m_nHead.load(std::memory_order_acquire);
    for (;;) {
      const Index nTop = Top(nHead);
      if (nTop == kNone) return false;
      // Stale when another thread took nTop meanwhile; the exchange then fails on the tag.
      const Index nNext = Link(nTop).load(std::memory_order_relaxed);
      if (m_nHead.compare_exchange_weak(nHead, Pack(Tag(nHead) + 1, nNext),
                                        std::memory_order_acq_rel, std::memory_order_acquire)) {
        nIndex = nTop;
        return true;
      }
    }
  }

  // Indices on the stack, by walking it: only while no push or pop runs.
  std::size_t CountAtRest() const {
    std::size_t nCount = 0;
    for (Index i = Top(m_nHead.load(std::memory_order_acquire)); i != kNone && nCount <= m_nCapacity;
         i = Link(i).load(std::memory_order_relaxed)) {
      ++nCount;
    }
    return nCount;
  }

 private:
  static constexpr std::uint64_t Pack(std::uint32_t nTag, Index nTop) {
    return (std::uint64_t{nTag} << 32) | nTop;
  }
  static constexpr std::uint32_t Tag(std::uint64_t nHead) {
    return static_cast<std::uint32_t>(nHead >> 32);
  }
  static constexpr Index Top(std::uint64_t nHead) { return static_cast<Index>(nHead); }
  // A pop may read a link while a push writes it (the pop then fails on the tag): atomic access.
  std::atomic_ref<Index> Link(Index nIndex) const { return std::atomic_ref<Index>(m_pNext[nIndex]); }

  alignas(kCacheLineSize) std::atomic<std::uint64_t> m_nHead{Pack(0, kNone)};
  alignas(kCacheLineSize) std::unique_ptr<Index[]> m_pNext;
  std::size_t m_nCapacity = 0;
};

}  // namespace platform
