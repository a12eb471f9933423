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
//
// Positions and turns are 32-bit and wrap around: the ring compares them by their difference, and
// its capacity divides 2^32, so a wrap changes nothing. Cells of a ring of 32-bit values are 8
// bytes, which keeps a ring with a cell for each of tens of thousands of records small.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/CacheLine.h"

namespace platform {

template <typename T>
class BoundedRing {
  static_assert(std::is_trivially_copyable_v<T>, "values are copied in and out of the cells");

 public:
  BoundedRing() = default;
  BoundedRing(const BoundedRing&) = delete;
  BoundedRing& operator=(const BoundedRing&) = delete;

  using Position = std::uint32_t;
  static constexpr std::size_t kMaxCapacity = std::size_t{1} << 31;

  // Sizes an empty ring for at least nCapacity values: a power of two, at least 2 (with a single
  // cell a pushed value and the free turn after it would look alike) and at most kMaxCapacity.
  // False when memory is short or the capacity too large. Before any push or pop only; values
  // held are discarded. The positions start at nFirstPos, which only tests set (near the wrap).
  bool Init(std::size_t nCapacity, Position nFirstPos = 0) {
    if (nCapacity > kMaxCapacity) return false;
    const std::size_t nCells = std::bit_ceil(nCapacity < 2 ? std::size_t{2} : nCapacity);
    std::unique_ptr<Cell[]> pCells(new (std::nothrow) Cell[nCells]);
    if (!pCells) return false;
    // The cell of position p is p's turn; the cells before nFirstPos's take the turns of the lap
    // to come.
    for (std::size_t i = 0; i < nCells; ++i) {
      const auto nPos = static_cast<Position>(nFirstPos + i);
      pCells[nPos & (nCells - 1)].nTurn.store(nPos, std::memory_order_relaxed);
    }
    m_pCells = std::move(pCells);
    m_nMask = static_cast<Position>(nCells - 1);
    m_nPushPos.store(nFirstPos, std::memory_order_relaxed);
    m_nPopPos.store(nFirstPos, std::memory_order_relaxed);
    return true;
  }

  std::size_t Capacity() const { return m_pCells ? std::size_t{m_nMask} + 1 : 0; }

  // False when the ring is full, or when the cell due next was claimed by a pop that has not yet
  // handed it on: a caller that knows the ring has room may simply try again. A pusher that reads
  // a flag of its own afterwards, to pair with a thread that sets the flag and then asks
  // HasValueReady, publishes with memory_order_seq_cst. pClaimPos, when given, is told each
  // position before the push tries to claim it, so that a signal handler on the pushing thread
  // knows which cell may be its own (see SkipUnpublished).
  bool TryPush(const T& value, std::memory_order nPublishOrder = std::memory_order_release,
               std::atomic<Position>* pClaimPos = nullptr) {
    Position nPos;
    if (!TryClaimPush(nPos, pClaimPos)) return false;
    Publish(nPos, value, nPublishOrder);
    return true;
  }

  // The two halves of TryPush, apart for a test that stops a pusher between them.
  bool TryClaimPush(Position& nClaimed, std::atomic<Position>* pClaimPos = nullptr) {
    if (!m_pCells) return false;
    Position nPos = m_nPushPos.load(std::memory_order_relaxed);
    for (;;) {
      const Cell& cell = m_pCells[nPos & m_nMask];
      const Position nTurn = cell.nTurn.load(std::memory_order_acquire);
      const auto nLead = static_cast<std::int32_t>(nTurn - nPos);
      if (nLead == 0) {
        if (pClaimPos) {
          pClaimPos->store(nPos, std::memory_order_relaxed);
          std::atomic_signal_fence(std::memory_order_seq_cst);
        }
        if (m_nPushPos.compare_exchange_weak(nPos, nPos + 1, std::memory_order_relaxed)) break;
      } else if (nLead < 0) {
        return false;
      } else {
        nPos = m_nPushPos.load(std::memory_order_relaxed);  // another push took this position
      }
    }
    nClaimed = nPos;
    return true;
  }
  void Publish(Position nPos, const T& value,
               std::memory_order nPublishOrder = std::memory_order_release) {
    Cell& cell = m_pCells[nPos & m_nMask];
    cell.value = value;
    cell.nTurn.store(static_cast<Position>(nPos + 1), nPublishOrder);
  }

  // False when the ring is empty, or when the value due next was claimed by a push that has not
  // yet published it: everything pushed later waits behind it, so that each pusher's values come
  // out in its order.
  bool TryPop(T& value) {
    Position nPos;
    if (!TryClaimPop(nPos)) return false;
    HandOn(nPos, value);
    return true;
  }

  // The two halves of TryPop, apart for a test that stops a popper between them.
  bool TryClaimPop(Position& nClaimed) {
    if (!m_pCells) return false;
    Position nPos = m_nPopPos.load(std::memory_order_relaxed);
    for (;;) {
      const Cell& cell = m_pCells[nPos & m_nMask];
      const Position nTurn = cell.nTurn.load(std::memory_order_acquire);
      const auto nLead = static_cast<std::int32_t>(nTurn - static_cast<Position>(nPos + 1));
      if (nLead == 0) {
        if (m_nPopPos.compare_exchange_weak(nPos, nPos + 1, std::memory_order_relaxed)) break;
      } else if (nLead < 0) {
        return false;
      } else {
        nPos = m_nPopPos.load(std::memory_order_relaxed);  // another pop took this position
      }
    }
    nClaimed = nPos;
    return true;
  }
  void HandOn(Position nPos, T& value) {
    Cell& cell = m_pCells[nPos & m_nMask];
    value = cell.value;
    cell.nTurn.store(static_cast<Position>(nPos + m_nMask + 1), std::memory_order_release);
  }

  // For a ring with a single consumer, on it: passes over the position due next when a push has
  // claimed it and not yet published it (its pusher died, say), so that the values behind it come
  // out. False, and nothing changes, otherwise. The cell stays with its pusher: once published,
  // TryPopSkipped takes its value, and until then no push can claim it a lap later.
  bool SkipUnpublished(Position nPos) {
    if (!m_pCells || m_nPopPos.load(std::memory_order_relaxed) != nPos ||
        m_nPushPos.load(std::memory_order_acquire) == nPos ||
        m_pCells[nPos & m_nMask].nTurn.load(std::memory_order_acquire) != nPos) {
      return false;
    }
    m_nPopPos.store(static_cast<Position>(nPos + 1), std::memory_order_relaxed);
    return true;
  }
  // The value of a position passed over by SkipUnpublished, once its pusher has published it.
  bool TryPopSkipped(Position nPos, T& value) {
    if (!m_pCells ||
        m_pCells[nPos & m_nMask].nTurn.load(std::memory_order_acquire) != static_cast<Position>(nPos + 1)) {
      return false;
    }
    HandOn(nPos, value);
    return true;
  }

  // Whether the value due next has been published. The answer may be stale as soon as it is
  // given. Sequentially consistent, so that a thread that stores a flag (seq_cst) before asking
  // pairs with a pusher that publishes seq_cst and then reads that flag: one of them sees the
  // other's store.
  bool HasValueReady() const {
    if (!m_pCells) return false;
    const Position nPos = m_nPopPos.load(std::memory_order_seq_cst);
    return m_pCells[nPos & m_nMask].nTurn.load(std::memory_order_seq_cst) ==
           static_cast<Position>(nPos + 1);
  }

  // The position the next push will claim: every value pushed so far had a lower one (compared by
  // difference, as the ring does). Async-signal-safe, as is PopPosition.
  Position PushPosition() const { return m_nPushPos.load(std::memory_order_acquire); }
  // The position the next pop will claim; exact for a ring with a single consumer, read by it.
  Position PopPosition() const { return m_nPopPos.load(std::memory_order_relaxed); }

  // Values pushed and not yet popped, counting positions claimed but not yet done. Exact only
  // while no push or pop runs. The pop counter is read first: it never passes the push counter,
  // so the difference is never negative.
  std::size_t SizeApprox() const {
    const Position nPop = m_nPopPos.load(std::memory_order_acquire);
    const Position nPush = m_nPushPos.load(std::memory_order_acquire);
    return std::min<std::size_t>(static_cast<Position>(nPush - nPop), Capacity());
  }

 private:
  struct Cell {
    std::atomic<Position> nTurn;
    T value;
  };

  alignas(kCacheLineSize) std::atomic<Position> m_nPushPos{0};
  alignas(kCacheLineSize) std::atomic<Position> m_nPopPos{0};
  alignas(kCacheLineSize) std::unique_ptr<Cell[]> m_pCells;
  Position m_nMask = 0;
};

}  // namespace platform
