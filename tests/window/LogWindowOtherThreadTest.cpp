// The log window destroyed on a thread other than its window's: outside the contract, yet the
// widget, the pane and their timers go on the window's thread, whether that thread runs its loop
// meanwhile or waits for the destroying thread.
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "tests/support/CaseName.h"
#include "tests/window/LogWindowFixture.h"

namespace {

using logwindowtest::Access;
using logwindowtest::LogWindowTest;

// Counts Qt objects down as they are destroyed, and those that went on a thread other than the
// one that watches them. The counts outlive the watch, for objects that outlive a failed test.
class DestructionWatch {
 public:
  void Watch(QObject* pObject) {
    ++m_pCounts->nLeft;
    QObject::connect(pObject, &QObject::destroyed,
                     [pCounts = m_pCounts, idWatcher = std::this_thread::get_id()] {
                       if (std::this_thread::get_id() != idWatcher) ++pCounts->nElsewhere;
                       --pCounts->nLeft;
                     });
  }
  int Left() const { return m_pCounts->nLeft; }
  int Elsewhere() const { return m_pCounts->nElsewhere; }

 private:
  struct Counts {
    std::atomic<int> nLeft{0};
    std::atomic<int> nElsewhere{0};
  };
  std::shared_ptr<Counts> m_pCounts = std::make_shared<Counts>();
};

// Runs an event loop on the window's thread, as a host does, until fnDone holds; false when the
// deadline passed first.
bool RunLoopUntil(const std::function<bool()>& fnDone) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (fnDone()) loop.exit(0);
  });
  poll.start(5);
  QTimer::singleShot(uitest::kDeadline, &loop, [&] { loop.exit(1); });
  return loop.exec() == 0;
}

enum class WindowThread { kRunsItsLoop, kJoinsTheDestroyer };

struct DestroyCase {
  const char* szName;
  WindowThread windowThread;
};

class OtherThreadDestroyTest : public LogWindowTest,
                               public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(OtherThreadDestroyTest, WidgetPaneAndTimersGoOnTheWindowThread) {
  constexpr int kRounds = 10;
  for (int nRound = 0; nRound < kRounds; ++nRound) {
    Open();
    // Shown with its hide timer running, texts queued and the pane's show timer likely set.
    for (int i = 0; i < 200; ++i) Window().Printf(L"before %d\n", i);
    platform::ui::PumpMessages();
    // The dialog, the pane, the hooks, their timers and everything else of the widgets.
    QWidget* pDialog = Window().GetWidget();
    ASSERT_FALSE(pDialog->findChildren<QTimer*>().isEmpty()) << "the hide timer";
    DestructionWatch watch;
    watch.Watch(pDialog);
    for (QObject* pObject : pDialog->findChildren<QObject*>()) watch.Watch(pObject);

    std::atomic<bool> bDestroyed{false};
    std::thread destroyer([&, pWindow = m_pWindow.release()] {
      // Its texts are still on their way to the window's thread.
      for (int i = 0; i < 200; ++i) pWindow->Printf(L"after %d\n", i);
      delete pWindow;
      bDestroyed = true;
    });
    if (GetParam().windowThread == WindowThread::kJoinsTheDestroyer) destroyer.join();
    EXPECT_TRUE(RunLoopUntil([&] { return bDestroyed && watch.Left() == 0; }))
        << watch.Left() << " left";
    if (destroyer.joinable()) destroyer.join();
    EXPECT_EQ(watch.Elsewhere(), 0) << "round " << nRound;

    std::error_code ec;
    std::filesystem::remove(platform::ToFileSystemPath(m_strEngineFile), ec);
    m_strEngineFile.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(
    WindowThread, OtherThreadDestroyTest,
    ::testing::ValuesIn(std::vector<DestroyCase>{
        {"RunsItsLoopMeanwhile", WindowThread::kRunsItsLoop},
        {"IsBlockedJoiningTheDestroyer", WindowThread::kJoinsTheDestroyer}}),
    CaseName());

}  // namespace
