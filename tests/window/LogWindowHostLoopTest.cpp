// The log window under a host that runs QApplication::exec(): a tool window of the host, it
// neither keeps the host's event loop running nor ends it.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

TEST_F(LogWindowTest, ClosingTheHostsMainWindowEndsTheHostsLoopWhileTheLogWindowShows) {
  QWidget mainWindow;
  mainWindow.show();
  Open();
  bool bLogWindowShowed = false;
  QTimer::singleShot(0, &mainWindow, [&] {
    bLogWindowShowed = Window().IsWindowVisible();
    mainWindow.close();
  });

  EXPECT_EQ(RunHostLoop(), 0);
  EXPECT_TRUE(bLogWindowShowed);
}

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
