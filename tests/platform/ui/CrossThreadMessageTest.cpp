#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/WindowMessage.h"
#include "platform/ui/Dialog.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

constexpr UINT WM_RECORD = WM_USER + 10;  // wParam: sender, lParam: sequence number
constexpr UINT WM_TWICE = WM_USER + 11;   // answers 2 * wParam + 1

// Records what reaches it, and on which thread.
class CRecorder : public CDialog {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> m_vecRecords;
  std::atomic<int> m_nHandled{0};
  bool m_bAllOnWindowThread = true;

 protected:
  LRESULT OnRecord(WPARAM wParam, LPARAM lParam) {
    Note();
    m_vecRecords.emplace_back(wParam, lParam);
    return 0;
  }
  LRESULT OnTwice(WPARAM wParam, LPARAM) {
    Note();
    return static_cast<LRESULT>(2 * wParam + 1);
  }
  DECLARE_MESSAGE_MAP()

 private:
  void Note() {
    m_bAllOnWindowThread = m_bAllOnWindowThread && IsWindowThread();
    ++m_nHandled;
  }
};

BEGIN_MESSAGE_MAP(CRecorder, CDialog)
  ON_MESSAGE(WM_RECORD, &CRecorder::OnRecord)
  ON_MESSAGE(WM_TWICE, &CRecorder::OnTwice)
END_MESSAGE_MAP()

class CrossThreadMessageTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    m_pWnd = std::make_unique<CRecorder>();
    ASSERT_TRUE(m_pWnd->CreateIndirect(uitest::kEmptyDialog));
  }
  std::unique_ptr<CRecorder> m_pWnd;
};

TEST_F(CrossThreadMessageTest, PostsFromOtherThreadsArriveInTheirOrderOnTheWindowThread) {
  constexpr int kSenders = 4;
  constexpr int kPerSender = 500;
  std::vector<std::jthread> vecSenders;
  for (int nSender = 0; nSender < kSenders; ++nSender) {
    vecSenders.emplace_back([this, nSender] {
      for (int i = 0; i < kPerSender; ++i) m_pWnd->PostMessage(WM_RECORD, nSender, i);
    });
  }
  ASSERT_TRUE(uitest::WaitFor([&] { return m_pWnd->m_nHandled == kSenders * kPerSender; }));

  std::vector<LPARAM> vecNext(kSenders, 0);
  for (const auto& [nSender, nSequence] : m_pWnd->m_vecRecords) {
    ASSERT_EQ(nSequence, vecNext[nSender]) << "sender " << nSender;
    ++vecNext[nSender];
  }
  EXPECT_TRUE(m_pWnd->m_bAllOnWindowThread);
}

TEST_F(CrossThreadMessageTest, SendFromAnotherThreadReturnsTheHandlersResult) {
  std::atomic<LRESULT> lDirect{-1};
  std::atomic<LRESULT> lThroughEngineSeam{-1};
  std::atomic<bool> bDone{false};
  std::jthread sender([&] {
    lDirect = m_pWnd->SendMessage(WM_TWICE, 20, 0);
    lThroughEngineSeam = platform::SendMessageW(m_pWnd.get(), WM_TWICE, 7, 0);
    bDone = true;
  });
  ASSERT_TRUE(uitest::WaitFor([&] { return bDone.load(); }));

  EXPECT_EQ(lDirect, 41);
  EXPECT_EQ(lThroughEngineSeam, 15);
  EXPECT_TRUE(m_pWnd->m_bAllOnWindowThread);
}

TEST_F(CrossThreadMessageTest, SendOnTheWindowThreadIsADirectCall) {
  EXPECT_EQ(m_pWnd->SendMessage(WM_TWICE, 3, 0), 7);
  EXPECT_EQ(m_pWnd->m_nHandled, 1);  // handled before the call returned, without pumping
}

TEST_F(CrossThreadMessageTest, OnlyTheWindowThreadIsTheWindowThread) {
  EXPECT_TRUE(m_pWnd->IsWindowThread());
  EXPECT_TRUE(platform::IsWindowThread(m_pWnd.get()));
  bool bOtherIs = true;
  bool bOtherIsThroughSeam = true;
  std::jthread([&] {
    bOtherIs = m_pWnd->IsWindowThread();
    bOtherIsThroughSeam = platform::IsWindowThread(m_pWnd.get());
  }).join();
  EXPECT_FALSE(bOtherIs);
  EXPECT_FALSE(bOtherIsThroughSeam);
}

// The send may find the window gone or still queued when it is destroyed; in both cases the
// sender gets 0 at once and the handler never runs. Repeated so that both cases occur.
TEST_F(CrossThreadMessageTest, ASendPendingWhenTheWindowIsDestroyedReturnsZero) {
  for (int nRound = 0; nRound < 50; ++nRound) {
    auto pWnd = std::make_unique<CRecorder>();
    ASSERT_TRUE(pWnd->CreateIndirect(uitest::kEmptyDialog));
    std::atomic<bool> bSending{false};
    std::atomic<LRESULT> lResult{-1};
    std::jthread sender([&] {
      bSending = true;
      lResult = pWnd->SendMessage(WM_TWICE, 1, 0);
    });
    while (!bSending) std::this_thread::yield();
    pWnd->DestroyWindow();  // the window thread never pumped in between
    sender.join();

    EXPECT_EQ(lResult, 0);
    EXPECT_EQ(pWnd->m_nHandled, 0);
  }
}

// The window's thread calls off a send that waits for it, before or after the message was queued:
// the sender gets 0 at once and the handler never runs, even when the thread pumps later.
TEST_F(CrossThreadMessageTest, ASendCalledOffByItsCancellationReturnsZeroAndIsNeverHandled) {
  for (const bool bCancelFirst : {true, false}) {
    platform::SendCancellation cancel;
    cancel.Arm();
    if (bCancelFirst) cancel.Cancel();
    std::atomic<bool> bSending{false};
    std::atomic<LRESULT> lResult{-1};
    std::jthread sender([&] {
      bSending = true;
      lResult = platform::SendMessageW(m_pWnd.get(), WM_TWICE, 1, 0, &cancel);
    });
    while (!bSending) std::this_thread::yield();
    if (!bCancelFirst) cancel.Cancel();
    sender.join();
    platform::ui::PumpMessages();

    EXPECT_EQ(lResult, 0) << bCancelFirst;
    EXPECT_EQ(m_pWnd->m_nHandled, 0) << bCancelFirst;
  }
}

TEST_F(CrossThreadMessageTest, PostsToADestroyedWindowAreDroppedAndRefused) {
  m_pWnd->PostMessage(WM_RECORD, 0, 1);
  m_pWnd->DestroyWindow();
  EXPECT_FALSE(m_pWnd->PostMessage(WM_RECORD, 0, 2));
  platform::ui::PumpMessages();
  EXPECT_EQ(m_pWnd->m_nHandled, 0);
}

}  // namespace
