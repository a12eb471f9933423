#include "platform/AutoResetEvent.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(AutoResetEvent, SignalWithoutWaiterStaysUntilOneWaitConsumesIt) {
  platform::AutoResetEvent event;
  EXPECT_FALSE(event.WaitFor(0ms));
  event.Set();
  event.Set();  // a second set of a signalled event adds nothing
  EXPECT_TRUE(event.WaitFor(0ms));
  EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(AutoResetEvent, SetWakesAWaiterOnAnotherThread) {
  platform::AutoResetEvent event;
  std::thread waiter([&] { event.Wait(); });
  event.Set();
  waiter.join();
  EXPECT_FALSE(event.WaitFor(0ms));
}

}  // namespace
