// The log window under a host that runs QApplication::exec(): with or without a window of the
// host's for parent, it neither keeps the host's event loop running nor ends it.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/window/LogWindowFixture.h"

namespace {

using logwindowtest::LogWindowTest;

constexpr int kStuck = 71;         // the host's loop had to be ended by the test
constexpr int kStillRunning = 72;  // the loop outlived what should not have ended it

// QApplication::exec() as the host calls it, ended with kStuck if it is still running at the
// deadline.
int RunHostLoop() {
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(kStuck); });
  watchdog.start(uitest::kDeadline);
  return QApplication::exec();
}

enum class Parent { kNone, kMainWindow, kPalette };

struct ParentCase {
  const char* szName;
  Parent parent;
  bool bShowsAtTheLastClose;  // a tool window of the main window hides with it
};

class HostLoopTest : public LogWindowTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(HostLoopTest, ClosingTheHostsMainWindowEndsTheHostsLoopWhileTheLogWindowShows) {
  const ParentCase& c = GetParam();
  QWidget mainWindow;
  mainWindow.show();
  QWidget palette;  // a window of the host's own that does not keep its loop running
  palette.setAttribute(Qt::WA_QuitOnClose, false);
  palette.show();
  if (c.parent != Parent::kNone) {
    m_pWindow = std::make_unique<CDlgLogWindow>(
        L"Host", c.parent == Parent::kMainWindow ? &mainWindow : &palette);
  }
  Open();
  bool bLogWindowShowed = false;
  std::optional<bool> bShowedAtTheLastClose;
  QObject scope;  // no connection of this test outlives it
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &scope,
                   [&] { bShowedAtTheLastClose = Window().IsWindowVisible(); });
  QTimer::singleShot(0, &mainWindow, [&] {
    bLogWindowShowed = Window().IsWindowVisible();
    mainWindow.close();
  });

  EXPECT_EQ(RunHostLoop(), 0);
  EXPECT_TRUE(bLogWindowShowed);
  EXPECT_EQ(bShowedAtTheLastClose, c.bShowsAtTheLastClose);
}

INSTANTIATE_TEST_SUITE_P(Parents, HostLoopTest,
                         ::testing::ValuesIn(std::vector<ParentCase>{
                             {"None", Parent::kNone, true},
                             {"TheMainWindow", Parent::kMainWindow, false},
                             {"AnotherWindowOfTheHosts", Parent::kPalette, true},
                         }),
                         CaseName());

TEST_F(LogWindowTest, TheCloseBoxOfAHostsOnlyWindowHidesItAndLeavesTheHostsLoopRunning) {
  Open();
  ASSERT_TRUE(Window().IsWindowVisible());
  QObject scope;  // no timer of this test outlives it
  QTimer::singleShot(0, &scope, [&] {
    // What the window system does when the user clicks the close box.
    Window().GetWidget()->windowHandle()->close();
    // A quit that the close started is due before this.
    QTimer::singleShot(100, &scope, [] { QCoreApplication::exit(kStillRunning); });
  });

  EXPECT_EQ(RunHostLoop(), kStillRunning);
  EXPECT_FALSE(Window().IsWindowVisible());
  EXPECT_TRUE(Window().GetSafeHwnd()) << "hidden, not destroyed";
}

}  // namespace
