#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/BoundedRing.h"
#include "platform/CpuRelax.h"
#include "tests/support/CaseName.h"

namespace {

using platform::BoundedRing;

TEST(BoundedRing, UnsizedRingRefusesEverything) {
  BoundedRing<int> ring;
  int nValue = 0;
  EXPECT_FALSE(ring.TryPush(1));
  EXPECT_FALSE(ring.TryPop(nValue));
  EXPECT_FALSE(ring.HasValueReady());
  EXPECT_EQ(ring.SizeApprox(), 0u);
}

struct SizeCase {
  const char* szName;
  std::size_t nRequested;
  std::size_t nCapacity;
  std::uint32_t nFirstPos = 0;  // near 2^32, the positions wrap around during the laps
};

class BoundedRingSizes : public ::testing::TestWithParam<SizeCase> {};

// Filled exactly, one more refused, drained in order, one more pop refused; several laps, so that
// the turn numbers pass the capacity many times over.
TEST_P(BoundedRingSizes, FillsExactlyAndDrainsInOrderLapAfterLap) {
  const SizeCase& c = GetParam();
  BoundedRing<std::uint32_t> ring;
  ASSERT_TRUE(ring.Init(c.nRequested, c.nFirstPos));
  ASSERT_EQ(ring.Capacity(), c.nCapacity);
  std::uint32_t nNext = 0;
  for (int nLap = 0; nLap < 5; ++nLap) {
    const std::uint32_t nFirst = nNext;
    for (std::size_t i = 0; i < c.nCapacity; ++i) ASSERT_TRUE(ring.TryPush(nNext++));
    EXPECT_FALSE(ring.TryPush(0xFFFFFFFFu)) << "lap " << nLap;
    EXPECT_EQ(ring.SizeApprox(), c.nCapacity);
    for (std::uint32_t nExpected = nFirst; nExpected != nNext; ++nExpected) {
      ASSERT_TRUE(ring.HasValueReady());
      std::uint32_t nValue = 0;
      ASSERT_TRUE(ring.TryPop(nValue));
      ASSERT_EQ(nValue, nExpected);
    }
    std::uint32_t nValue = 0;
    EXPECT_FALSE(ring.TryPop(nValue)) << "lap " << nLap;
    EXPECT_FALSE(ring.HasValueReady());
    EXPECT_EQ(ring.SizeApprox(), 0u);
    // Half a ring more, so that the next lap starts in the middle of the cells.
    for (std::size_t i = 0; i < c.nCapacity / 2; ++i) {
      ASSERT_TRUE(ring.TryPush(nNext));
      ASSERT_TRUE(ring.TryPop(nValue));
      ASSERT_EQ(nValue, nNext++);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Capacities, BoundedRingSizes,
                         ::testing::Values(SizeCase{"Zero", 0, 2}, SizeCase{"One", 1, 2},
                                           SizeCase{"Two", 2, 2}, SizeCase{"Three", 3, 4},
                                           SizeCase{"Five", 5, 8}, SizeCase{"Exact64", 64, 64},
                                           SizeCase{"Five001", 5001, 8192},
                                           SizeCase{"TwoAcrossTheWrap", 2, 2, 0xFFFFFFFDu},
                                           SizeCase{"FiveAcrossTheWrap", 5, 8, 0xFFFFFFE9u},
                                           SizeCase{"Exact64AcrossTheWrap", 64, 64,
                                                    0xFFFFFF00u}),
                         CaseName());

// Randomized runs of the ring alone: producers push numbered values (retrying while the ring is
// full), consumers pop until every value has come out. Every value must come out exactly once,
// and each consumer must see each producer's values in the order they were pushed. Threads pause
// at random, so that pushes and pops meet at full and empty rings, mid-claim, in every order.
// QUORINLOG_RING_SOAK=<n> multiplies the work for a long run.
struct LoadCase {
  const char* szName;
  int nProducers;
  int nConsumers;
  std::size_t nCapacity;
  std::uint32_t nPerProducer;
  std::uint32_t nFirstPos = 0;
};

class BoundedRingLoad : public ::testing::TestWithParam<LoadCase> {};

int SoakFactor() {
  const char* szSoak = std::getenv("QUORINLOG_RING_SOAK");
  const int nFactor = szSoak ? std::atoi(szSoak) : 1;
  return nFactor > 0 ? nFactor : 1;
}

// A push that claimed its cell and stopped before publishing it (its thread died, say) is passed
// over by the single consumer, which takes the values behind it; should the pusher publish after
// all, its value still comes out, and the cell serves its next lap as before. Near the wrap too.
TEST(BoundedRing, ConsumerPassesOverAnUnpublishedCellAndTakesItWhenPublishedLate) {
  for (const std::uint32_t nFirstPos : {0u, 0xFFFFFFFEu}) {
    BoundedRing<std::uint32_t> ring;
    ASSERT_TRUE(ring.Init(4, nFirstPos));
    BoundedRing<std::uint32_t>::Position nStopped;
    ASSERT_TRUE(ring.TryClaimPush(nStopped));
    EXPECT_FALSE(ring.SkipUnpublished(nStopped + 1)) << "not the position due next";
    std::uint32_t nValue = 0;
    EXPECT_FALSE(ring.TryPop(nValue));
    ASSERT_TRUE(ring.TryPush(1));
    ASSERT_TRUE(ring.TryPush(2));
    ASSERT_TRUE(ring.SkipUnpublished(nStopped));
    EXPECT_FALSE(ring.TryPopSkipped(nStopped, nValue)) << "not yet published";
    ASSERT_TRUE(ring.TryPop(nValue));
    EXPECT_EQ(nValue, 1u);
    ASSERT_TRUE(ring.TryPop(nValue));
    EXPECT_EQ(nValue, 2u);
    EXPECT_FALSE(ring.SkipUnpublished(ring.PopPosition())) << "nothing claimed there";
    // The stopped cell's next lap waits until its value has been taken.
    ASSERT_TRUE(ring.TryPush(3));
    EXPECT_FALSE(ring.TryPush(4));
    ring.Publish(nStopped, 7);
    ASSERT_TRUE(ring.TryPopSkipped(nStopped, nValue));
    EXPECT_EQ(nValue, 7u);
    ASSERT_TRUE(ring.TryPush(4));
    for (const std::uint32_t nExpected : {3u, 4u}) {
      ASSERT_TRUE(ring.TryPop(nValue));
      EXPECT_EQ(nValue, nExpected);
    }
    EXPECT_FALSE(ring.TryPop(nValue));
    EXPECT_EQ(ring.SizeApprox(), 0u);
  }
}

// Now and then gives up the core or spins a little, at random.
void RandomPause(std::minstd_rand& rng) {
  const unsigned nDraw = rng() % 64;
  if (nDraw == 0) {
    std::this_thread::yield();
  } else if (nDraw < 4) {
    for (unsigned i = 0; i < nDraw * 16; ++i) platform::CpuRelax();
  }
}

TEST_P(BoundedRingLoad, EveryValueComesOutOnceAndInEachProducersOrder) {
  const LoadCase& c = GetParam();
  const std::uint32_t nPerProducer = c.nPerProducer * static_cast<std::uint32_t>(SoakFactor());
  const std::uint64_t nTotal = std::uint64_t(c.nProducers) * nPerProducer;
  BoundedRing<std::uint64_t> ring;
  ASSERT_TRUE(ring.Init(c.nCapacity, c.nFirstPos));

  // One counter per value: how often it came out.
  std::vector<std::atomic<std::uint8_t>> nSeen(nTotal);
  std::atomic<int> nProducersDone{0};
  std::atomic<int> nDisorders{0};
  std::atomic<int> nForeign{0};
  std::atomic<int> nReady{0};
  const int nThreads = c.nProducers + c.nConsumers;
  std::vector<std::thread> threads;
  for (int p = 0; p < c.nProducers; ++p) {
    threads.emplace_back([&, p] {
      std::minstd_rand rng(1000u + unsigned(p));
      ++nReady;
      while (nReady.load() < nThreads) std::this_thread::yield();
      for (std::uint32_t n = 0; n < nPerProducer; ++n) {
        RandomPause(rng);
        while (!ring.TryPush((std::uint64_t(p) << 32) | n)) std::this_thread::yield();
      }
      nProducersDone.fetch_add(1, std::memory_order_release);
    });
  }
  for (int k = 0; k < c.nConsumers; ++k) {
    threads.emplace_back([&, k] {
      std::minstd_rand rng(2000u + unsigned(k));
      std::vector<std::int64_t> nLast(c.nProducers, -1);
      ++nReady;
      while (nReady.load() < nThreads) std::this_thread::yield();
      // Until the producers are done and the ring then gives nothing more: a value lost or
      // repeated shows in the counts instead of keeping the consumers waiting.
      for (;;) {
        RandomPause(rng);
        const bool bProducersDone = nProducersDone.load(std::memory_order_acquire) == c.nProducers;
        std::uint64_t nValue = 0;
        if (!ring.TryPop(nValue)) {
          if (bProducersDone) break;
          std::this_thread::yield();
          continue;
        }
        const auto nProducer = static_cast<std::uint32_t>(nValue >> 32);
        const auto nNumber = static_cast<std::uint32_t>(nValue);
        if (nProducer >= std::uint32_t(c.nProducers) || nNumber >= nPerProducer) {
          ++nForeign;
        } else {
          if (std::int64_t(nNumber) <= nLast[nProducer]) ++nDisorders;
          nLast[nProducer] = nNumber;
          ++nSeen[std::uint64_t(nProducer) * nPerProducer + nNumber];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(nForeign.load(), 0);
  EXPECT_EQ(nDisorders.load(), 0);
  std::uint64_t nMissing = 0;
  std::uint64_t nRepeated = 0;
  for (const auto& n : nSeen) {
    if (n.load() == 0) ++nMissing;
    if (n.load() > 1) ++nRepeated;
  }
  EXPECT_EQ(nMissing, 0u);
  EXPECT_EQ(nRepeated, 0u);
  EXPECT_EQ(ring.SizeApprox(), 0u);
  std::uint64_t nValue = 0;
  EXPECT_FALSE(ring.TryPop(nValue));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BoundedRingLoad,
    ::testing::Values(
        // The smallest ring: every push meets a full ring or a pop mid-claim.
        LoadCase{"OneToOneTiny", 1, 1, 2, 30000},
        LoadCase{"ManyToOneTiny", 4, 1, 2, 10000},
        LoadCase{"ManyToOne", 8, 1, 64, 20000},
        LoadCase{"OneToMany", 1, 4, 4, 100000},
        LoadCase{"ManyToManySmall", 4, 4, 8, 50000},
        LoadCase{"ManyToManyLarge", 4, 3, 4096, 50000},
        // The positions wrap around 2^32 early in the run.
        LoadCase{"ManyToManyAcrossTheWrap", 4, 4, 8, 50000, 0xFFFF0000u}),
    CaseName());

}  // namespace
