#include "platform/ThreadScratch.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

using platform::CountThreadScratch;
using platform::GetThreadScratch;
using platform::ThreadScratch;

namespace {

// Several threads at once: each has storage of its own, which keeps what was put in it from call
// to call, and which goes when the thread ends.
TEST(ThreadScratch, EachThreadHasItsOwnStorageUntilItEnds) {
  constexpr int kThreads = 4;
  ThreadScratch& mine = GetThreadScratch();
  mine.strMessage = L"main";
  const std::size_t nBase = CountThreadScratch();

  std::vector<ThreadScratch*> storage(kThreads, nullptr);
  std::latch allHaveStorage(kThreads);
  std::latch mayEnd(1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ThreadScratch& scratch = GetThreadScratch();
      EXPECT_TRUE(scratch.strMessage.empty());
      scratch.strMessage = L"thread " + std::to_wstring(t);
      storage[t] = &scratch;
      allHaveStorage.count_down();
      mayEnd.wait();
      EXPECT_EQ(&GetThreadScratch(), &scratch);
      EXPECT_EQ(scratch.strMessage, L"thread " + std::to_wstring(t));
    });
  }
  allHaveStorage.wait();
  EXPECT_EQ(CountThreadScratch(), nBase + kThreads);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_NE(storage[t], &mine);
    for (int u = 0; u < t; ++u) EXPECT_NE(storage[t], storage[u]);
  }
  mayEnd.count_down();
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(CountThreadScratch(), nBase);
  EXPECT_EQ(&GetThreadScratch(), &mine);
  EXPECT_EQ(mine.strMessage, L"main");
}

// A release frees the storage of the threads that are still running as well as the caller's. The
// running thread then gets new, empty storage instead of the freed one, and its end frees only
// that new storage.
TEST(ThreadScratch, ReleaseFreesTheStorageOfRunningThreadsWhichThenStartAfresh) {
  GetThreadScratch().strMessage = L"main before";
  std::latch hasStorage(1);
  std::latch released(1);
  std::thread running([&] {
    GetThreadScratch().strMessage = L"running before";
    hasStorage.count_down();
    released.wait();
    ThreadScratch& scratch = GetThreadScratch();
    EXPECT_TRUE(scratch.strMessage.empty());
    scratch.strMessage = L"running after";
    EXPECT_EQ(&GetThreadScratch(), &scratch);
  });
  hasStorage.wait();
  ASSERT_GE(CountThreadScratch(), 2u);

  platform::ReleaseAllThreadScratch();
  EXPECT_EQ(CountThreadScratch(), 0u);
  EXPECT_TRUE(GetThreadScratch().strMessage.empty());
  EXPECT_EQ(CountThreadScratch(), 1u);

  released.count_down();
  running.join();
  EXPECT_EQ(CountThreadScratch(), 1u);

  // A thread that ended before a second release, and one that starts after it, are handled alike.
  platform::ReleaseAllThreadScratch();
  std::thread([] { GetThreadScratch().strMessage = L"later"; }).join();
  EXPECT_EQ(CountThreadScratch(), 0u);
}

// A buffer gives back storage grown past the kept size once it holds a text of the usual size
// again, and keeps its storage otherwise.
TEST(ThreadScratch, TrimGivesBackOnlyStorageGrownPastTheKeptSize) {
  using platform::kScratchKeepUnits;
  using platform::kScratchTextUnits;
  struct Case {
    std::size_t nGrownTo;
    std::size_t nHolds;
    bool bGivesBack;
  };
  const Case cases[] = {
      {kScratchKeepUnits + 1, kScratchTextUnits, true},
      {8 * kScratchKeepUnits, 3, true},
      {kScratchKeepUnits + 1, kScratchTextUnits + 1, false},  // the long text is still in use
      {kScratchKeepUnits, 3, false},                          // grown no further than is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nGrownTo << " holding " << c.nHolds);
    std::wstring buffer(c.nGrownTo, L'x');
    buffer.resize(c.nHolds);
    const wchar_t* pStorage = buffer.data();
    const std::size_t nCapacity = buffer.capacity();
    platform::TrimScratch(buffer);
    EXPECT_EQ(buffer, std::wstring(c.nHolds, L'x'));
    if (c.bGivesBack) {
      EXPECT_LE(buffer.capacity(), kScratchTextUnits);
    } else {
      EXPECT_EQ(buffer.data(), pStorage);
      EXPECT_EQ(buffer.capacity(), nCapacity);
    }
  }
}

}  // namespace
