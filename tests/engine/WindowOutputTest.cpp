#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <future>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "platform/WindowMessage.h"

namespace {

constexpr UINT kRecordMsg = 0x0400 + 77;

// A window of its own thread: it runs the tasks handed to it in order, and a message sent from
// another thread is such a task, whose result the sender waits for.
class ThreadWindow {
 public:
  ThreadWindow() : m_thread([this] { Run(); }) {}
  ~ThreadWindow() {
    Post(nullptr);
    m_thread.join();
  }

  HWND Handle() { return reinterpret_cast<HWND>(this); }
  static ThreadWindow* From(HWND hWnd) { return reinterpret_cast<ThreadWindow*>(hWnd); }
  bool IsOwnThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

  void Post(std::function<void()> fnTask) {
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(fnTask));
    }
    m_cond.notify_all();
  }
  std::size_t Pending() {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
  }

  LRESULT Handle(UINT nMsg, WPARAM wParam) {
    if (nMsg == kRecordMsg) {
      const auto* pRecord = reinterpret_cast<const LogRecord*>(wParam);
      std::lock_guard lock(m_mutex);
      m_received.push_back(pRecord->m_strLogMsg);
      m_nCallbacksSeen.push_back(HeldCallback::Texts().size());
    }
    return 1;
  }

  std::vector<CString> Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  std::vector<std::size_t> CallbacksSeen() {
    std::lock_guard lock(m_mutex);
    return m_nCallbacksSeen;
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> fnTask;
      {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [this] { return !m_tasks.empty(); });
        fnTask = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      if (!fnTask) return;
      fnTask();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::deque<std::function<void()>> m_tasks;
  std::vector<CString> m_received;
  std::vector<std::size_t> m_nCallbacksSeen;
  std::thread m_thread;
};

LRESULT SendToThreadWindow(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM) {
  ThreadWindow* pWindow = ThreadWindow::From(hWnd);
  if (pWindow->IsOwnThread()) return pWindow->Handle(nMsg, wParam);
  std::promise<LRESULT> result;
  pWindow->Post([&] { result.set_value(pWindow->Handle(nMsg, wParam)); });
  return result.get_future().get();
}

bool IsThreadWindowThread(HWND hWnd) { return ThreadWindow::From(hWnd)->IsOwnThread(); }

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

// The window's own thread clears the target while a delivery to it waits in its queue: the
// clear returns at once, the pending delivery is handled afterwards, and nothing more arrives.
TEST_F(WindowOutputTest, TargetsOwnThreadClearsTheTargetWhileADeliveryIsPending) {
  ThreadWindow window;
  CLogEngine engine(16);
  engine.SetWindowTarget(window.Handle(), kRecordMsg);

  std::promise<void> gate;
  std::promise<void> cleared;
  window.Post([&] {
    gate.get_future().wait();
    engine.ClearWindowTarget();
    cleared.set_value();
  });
  engine.Log(LOGLEVEL_INFO, L"pending");
  ASSERT_TRUE(WaitUntil([&] { return window.Pending() == 1; }));  // the send waits behind the gate
  gate.set_value();
  ASSERT_EQ(cleared.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  engine.SetCallback(HeldCallback::Callback);
  engine.Log(LOGLEVEL_INFO, L"after clear");
  ASSERT_TRUE(HeldCallback::WaitReceived(1));
  EXPECT_EQ(window.Received(), std::vector<CString>{L"pending"});
}

// Another thread that clears the target waits until the delivery in progress is done, so that
// the window can go away right after the clear.
TEST_F(WindowOutputTest, OtherThreadClearingTheTargetWaitsForTheDeliveryInProgress) {
  auto pWindow = std::make_unique<ThreadWindow>();
  CLogEngine engine(16);
  engine.SetWindowTarget(pWindow->Handle(), kRecordMsg);
  std::promise<void> gate;
  pWindow->Post([&] { gate.get_future().wait(); });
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
