// A bounded first-in first-out ring of small values that any number of threads push to and pop
// from without a lock, and that allocates nothing once it is sized: the engine's record queue and
// free pool.
//
// Dmitry Vyukov's bounded MPMC queue: every cell carries a turn number. A cell is free for the
// push at position p when its turn is p, and holds the value for the pop at position p when its
// turn is p + 1; the pop hands it on to the push at p + capacity. A push or a pop claims its
// position with one compare-and-swap on its own counter (each on a cache line of its own), then
// moves the value and publishes the cell's next turn with a release store, which is what orders
// the value between the two threads. Nobody ever waits while holding anything that another
// thread needs; the one thing that can stall is a cell whose claimer has not yet published it
// (see TryPush and TryPop).
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace platform {

// The unit in which cores exchange memory; counters that different threads write live this far
// apart, so that a push does not take a popper's cache line away.
inline constexpr std::size_t kCacheLineSize = 64;

template <typename T>
class BoundedRing {
  static_assert(std::is_trivially_copyable_v<T>, "values are copied in and out of the cells");

 public:
  BoundedRing() = default;
  BoundedRing(const BoundedRing&) = delete;
  BoundedRing& operator=(const BoundedRing&) = delete;

  // Sizes an empty ring for at least nCapacity values: a power of two, at least 2 (with a single
  // cell a pushed value and the free turn after it would look alike). False when memory is short.
  // Before any push or pop only; values held are discarded.
  bool Init(std::size_t nCapacity) {
    const std::size_t nCells = std::bit_ceil(nCapacity < 2 ? std::size_t{2} : nCapacity);
    std::unique_ptr<Cell[]> pCells(new (std::nothrow) Cell[nCells]);
    if (!pCells) return false;
    for (std::size_t i = 0; i < nCells; ++i) pCells[i].nTurn.store(i, std::memory_order_relaxed);
    m_pCells = std::move(pCells);
    m_nMask = nCells - 1;
    m_nPushPos.store(0, std::memory_order_relaxed);
    m_nPopPos.store(0, std::memory_order_relaxed);
    return true;
  }

  std::size_t Capacity() const { return m_pCells ? m_nMask + 1 : 0; }

  // False when the ring is full, or when the cell due next was claimed by a pop that has not yet
  // handed it on: a caller that knows the ring has room may simply try again. A pusher that reads
  // a flag of its own afterwards, to pair with a thread that sets the flag and then asks
  // HasValueReady, publishes with memory_order_seq_cst.
  bool TryPush(const T& value, std::memory_order nPublishOrder = std::memory_order_release) {
    if (!m_pCells) return false;
    std::size_t nPos = m_nPushPos.load(std::memory_order_relaxed);
    Cell* pCell;
    for (;;) {
      pCell = &m_pCells[nPos & m_nMask];
      const std::size_t nTurn = pCell->nTurn.load(std::memory_order_acquire);
      const auto nLead = static_cast<std::intptr_t>(nTurn - nPos);
      if (nLead == 0) {
        if (m_nPushPos.compare_exchange_weak(nPos, nPos + 1, std::memory_order_relaxed)) break;
      } else if (nLead < 0) {
        return false;
      } else {
        nPos = m_nPushPos.load(std::memory_order_relaxed);  // another push took this position
      }
    }
    pCell->value = value;
    pCell->nTurn.store(nPos + 1, nPublishOrder);
    return true;
  }

  // False when the ring is empty, or when the value due next was claimed by a push that has not
  // yet published it: everything pushed later waits behind it, so that each pusher's values come
  // out in its order.
  bool TryPop(T& value) {
    if (!m_pCells) return false;
    std::size_t nPos = m_nPopPos.load(std::memory_order_relaxed);
    Cell* pCell;
    for (;;) {
      pCell = &m_pCells[nPos & m_nMask];
      const std::size_t nTurn = pCell->nTurn.load(std::memory_order_acquire);
      const auto nLead = static_cast<std::intptr_t>(nTurn - (nPos + 1));
      if (nLead == 0) {
        if (m_nPopPos.compare_exchange_weak(nPos, nPos + 1, std::memory_order_relaxed)) break;
      } else if (nLead < 0) {
        return false;
      } else {
        nPos = m_nPopPos.load(std::memory_order_relaxed);  // another pop took this position
      }
    }
    value = pCell->value;
    pCell->nTurn.store(nPos + m_nMask + 1, std::memory_order_release);
    return true;
  }

  // Whether the value due next has been published. The answer may be stale as soon as it is
  // given. Sequentially consistent, so that a thread that stores a flag (seq_cst) before asking
  // pairs with a pusher that publishes seq_cst and then reads that flag: one of them sees the
  // other's store.
  bool HasValueReady() const {
    if (!m_pCells) return false;
    const std::size_t nPos = m_nPopPos.load(std::memory_order_seq_cst);
    return m_pCells[nPos & m_nMask].nTurn.load(std::memory_order_seq_cst) == nPos + 1;
  }

  // Values pushed and not yet popped, counting positions claimed but not yet done. Exact only
  // while no push or pop runs. The pop counter is read first: it never passes the push counter,
  // so the difference cannot wrap around.
  std::size_t SizeApprox() const {
    const std::size_t nPop = m_nPopPos.load(std::memory_order_acquire);
    const std::size_t nPush = m_nPushPos.load(std::memory_order_acquire);
    return std::min(nPush - nPop, Capacity());
  }

 private:
  struct Cell {
    std::atomic<std::size_t> nTurn;
    T value;
  };

  alignas(kCacheLineSize) std::atomic<std::size_t> m_nPushPos{0};
  alignas(kCacheLineSize) std::atomic<std::size_t> m_nPopPos{0};
  alignas(kCacheLineSize) std::unique_ptr<Cell[]> m_pCells;
  std::size_t m_nMask = 0;
};

}  // namespace platform
