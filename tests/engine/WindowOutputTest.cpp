#include <gtest/gtest.h>

#include <future>

#include "LogEngineTestAccess.h"
#include "ThreadWindow.h"
#include "engine/LogEngine.h"
#include "platform/WindowMessage.h"

namespace {

class WindowOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetWindowMessageHandlers({SendToThreadWindow, IsThreadWindowThread});
    HeldCallback::Reset();
  }
  void TearDown() override { platform::SetWindowMessageHandlers({nullptr, nullptr}); }
};

// The callback sees each record before the window does, and the next record only after the
// window has handled this one: the window of record k has seen exactly k callbacks.
TEST_F(WindowOutputTest, RecordsAreHandledSynchronouslyOnTheWindowsThread) {
  ThreadWindow window;
  CLogEngine engine(16);
  engine.SetCallback(HeldCallback::Callback);
  engine.SetWindowTarget(window.Handle(), kRecordMsg);
  for (int i = 0; i < 5; ++i) engine.Log(LOGLEVEL_INFO, L"w%d", i);
  ASSERT_TRUE(WaitUntil([&] { return window.Received().size() == 5; }));
  EXPECT_EQ(window.Received(), (std::vector<CString>{L"w0", L"w1", L"w2", L"w3", L"w4"}));
  EXPECT_EQ(window.CallbacksSeen(), (std::vector<std::size_t>{1, 2, 3, 4, 5}));
}

// The window's own thread clears the target, or destroys the engine, while a delivery to it waits
// in its queue: the thread cannot handle that delivery while it is busy, so the delivery is called
// off. The call returns at once, the window never sees the record, and the writer goes on.
class TargetsOwnThreadTest : public WindowOutputTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TargetsOwnThreadTest, CallsOffThePendingDeliveryAndReturns) {
  const bool bDestroy = GetParam();
  ThreadWindow window;
  auto pEngine = std::make_unique<CLogEngine>(16);
  pEngine->SetCallback(HeldCallback::Callback);
  pEngine->SetWindowTarget(window.Handle(), kRecordMsg);

  std::promise<void> busy, gate, done;
  window.Post([&] {
    busy.set_value();
    gate.get_future().wait();
    if (bDestroy) {
      pEngine.reset();
    } else {
      pEngine->ClearWindowTarget();
    }
    done.set_value();
  });
  busy.get_future().wait();
  pEngine->Log(LOGLEVEL_INFO, L"pending");
  ASSERT_TRUE(WaitUntil([&] { return window.Pending() == 1; }));  // the send waits behind the gate
  ::testing::internal::CaptureStderr();
  gate.set_value();
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("timed-out"), std::string::npos);

  if (!bDestroy) {
    pEngine->Log(LOGLEVEL_INFO, L"after clear");
    ASSERT_TRUE(HeldCallback::WaitReceived(2));
  }
  ASSERT_TRUE(WaitUntil([&] { return window.Pending() == 0; }));
  EXPECT_TRUE(window.Received().empty());
}

INSTANTIATE_TEST_SUITE_P(ClearOrDestroy, TargetsOwnThreadTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Destroy" : "Clear"; });

// Another thread that clears the target waits until the delivery in progress is done, so that
// the window can go away right after the clear.
TEST_F(WindowOutputTest, OtherThreadClearingTheTargetWaitsForTheDeliveryInProgress) {
  auto pWindow = std::make_unique<ThreadWindow>();
  CLogEngine engine(16);
  engine.SetWindowTarget(pWindow->Handle(), kRecordMsg);
  std::promise<void> busy, gate;
  pWindow->Post([&] {
    busy.set_value();
    gate.get_future().wait();
  });
  busy.get_future().wait();
  engine.Log(LOGLEVEL_INFO, L"in flight");
  ASSERT_TRUE(WaitUntil([&] { return pWindow->Pending() == 1; }));

  auto clearing = std::async(std::launch::async, [&] { engine.ClearWindowTarget(); });
  EXPECT_EQ(clearing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  gate.set_value();
  clearing.get();
  EXPECT_EQ(pWindow->Received(), std::vector<CString>{L"in flight"});
  pWindow.reset();
}

}  // namespace
