#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "platform/CpuRelax.h"
#include "platform/IndexStack.h"
#include "tests/support/CaseName.h"

namespace {

using platform::IndexStack;

TEST(IndexStack, UnsizedAndEmptyStacksGiveNothing) {
  IndexStack unsized;
  IndexStack::Index nIndex = 7;
  EXPECT_FALSE(unsized.TryPop(nIndex));
  EXPECT_EQ(unsized.CountAtRest(), 0u);

  IndexStack stack;
  ASSERT_TRUE(stack.Init(4));
  EXPECT_FALSE(stack.TryPop(nIndex));
  EXPECT_EQ(nIndex, 7u);
  EXPECT_FALSE(IndexStack().Init(IndexStack::kNone));
}

// The last index pushed comes out first, also after the stack was emptied and refilled in
// another order; every index of the capacity, the last one included, can be held.
TEST(IndexStack, LastInFirstOut) {
  IndexStack stack;
  ASSERT_TRUE(stack.Init(5));
  for (IndexStack::Index i : {0u, 4u, 2u}) stack.Push(i);
  EXPECT_EQ(stack.CountAtRest(), 3u);
  IndexStack::Index nIndex = 0;
  for (IndexStack::Index nExpected : {2u, 4u}) {
    ASSERT_TRUE(stack.TryPop(nIndex));
    EXPECT_EQ(nIndex, nExpected);
  }
  for (IndexStack::Index i : {1u, 3u, 4u}) stack.Push(i);
  for (IndexStack::Index nExpected : {4u, 3u, 1u, 0u}) {
    ASSERT_TRUE(stack.TryPop(nIndex));
    EXPECT_EQ(nIndex, nExpected);
  }
  EXPECT_FALSE(stack.TryPop(nIndex));
  EXPECT_EQ(stack.CountAtRest(), 0u);
}

int SoakFactor() {
  const char* szSoak = std::getenv("QUORINLOG_RING_SOAK");
  const int nFactor = szSoak ? std::atoi(szSoak) : 1;
  return nFactor > 0 ? nFactor : 1;
}

// Randomized run of the stack alone: threads pop indices, hold each for a moment while they write
// into the slot it stands for, and push it back. An index popped while another thread still holds
// it (the fault that a stack without its tag shows when an index comes back between a pop's read
// and its exchange) is caught by the slot's owner mark; the payload written by the last holder
// must be what the next holder reads. At the end every index is on the stack exactly once.
struct LoadCase {
  const char* szName;
  int nThreads;
  std::size_t nCapacity;
  int nRounds;  // pops per thread
};

class IndexStackLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(IndexStackLoad, NoIndexIsHeldTwiceAndNoneIsLost) {
  const LoadCase& c = GetParam();
  const int nRounds = c.nRounds * SoakFactor();
  IndexStack stack;
  ASSERT_TRUE(stack.Init(c.nCapacity));
  for (std::size_t i = 0; i < c.nCapacity; ++i) stack.Push(static_cast<IndexStack::Index>(i));

  struct Slot {
    std::atomic<int> nOwner{-1};
    std::uint64_t nPayload = 0;  // plain: only its holder touches it
    std::uint64_t nExpected = 0;
  };
  std::vector<Slot> slots(c.nCapacity);
  std::atomic<int> nDoubleHeld{0};
  std::atomic<int> nTorn{0};
  std::atomic<int> nReady{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < c.nThreads; ++t) {
    threads.emplace_back([&, t] {
      std::minstd_rand rng(3000u + unsigned(t));
      ++nReady;
      while (nReady.load() < c.nThreads) std::this_thread::yield();
      for (int r = 0; r < nRounds; ++r) {
        IndexStack::Index nIndex;
        if (!stack.TryPop(nIndex)) {
          std::this_thread::yield();
          continue;
        }
        Slot& slot = slots[nIndex];
        int nNobody = -1;
        if (!slot.nOwner.compare_exchange_strong(nNobody, t)) ++nDoubleHeld;
        if (slot.nPayload != slot.nExpected) ++nTorn;
        slot.nPayload = (std::uint64_t(t) << 32) | unsigned(r);
        slot.nExpected = slot.nPayload;
        const unsigned nDraw = rng() % 32;
        if (nDraw == 0) {
          std::this_thread::yield();
        } else if (nDraw < 4) {
          for (unsigned i = 0; i < nDraw * 16; ++i) platform::CpuRelax();
        }
        slot.nOwner.store(-1);
        stack.Push(nIndex);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(nDoubleHeld.load(), 0);
  EXPECT_EQ(nTorn.load(), 0);
  std::vector<int> nSeen(c.nCapacity);
  IndexStack::Index nIndex;
  while (stack.TryPop(nIndex)) {
    ASSERT_LT(nIndex, c.nCapacity);
    ++nSeen[nIndex];
  }
  for (std::size_t i = 0; i < c.nCapacity; ++i) EXPECT_EQ(nSeen[i], 1) << "index " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, IndexStackLoad,
    ::testing::Values(
        // Fewer indices than threads: pops find the stack empty and race for its last index.
        LoadCase{"TwoIndicesFourThreads", 4, 2, 100000},
        LoadCase{"OneIndexEightThreads", 8, 1, 30000},
        LoadCase{"SixtyFourIndicesFourThreads", 4, 64, 100000}),
    CaseName());

}  // namespace
