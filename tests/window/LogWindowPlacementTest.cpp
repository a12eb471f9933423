// The log window placed among a host's widgets: a tool window of the host's main window, or the
// content of the host's dock or layout. Neither side owns the other's objects, whichever goes
// first. The offscreen platform has no window manager: these look at what Qt and the window do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

#include "platform/Text.h"
#include "tests/support/CaseName.h"
#include "tests/window/LogWindowFixture.h"
#include "window/LogWindowQt.h"

namespace {

using logwindowtest::Access;
using logwindowtest::LogWindowTest;
using quorinlog::LogWindowWidget;

class PlacementTest : public LogWindowTest {
 protected:
  void SetUp() override {
    LogWindowTest::SetUp();
    m_pMainWindow = std::make_unique<QMainWindow>();
    m_pMainWindow->setCentralWidget(new QWidget);
    m_pMainWindow->resize(400, 300);
  }
  // The log window first, as a host that owns both in that order destroys them.
  void TearDown() override {
    LogWindowTest::TearDown();
    m_pMainWindow.reset();
  }

  // Opens the log window as a tool window of pParent (the main window unless given), without its
  // hide timer, which a slow run could let fire in the middle of a test.
  void OpenWithParent(QWidget* pParent = nullptr) {
    m_pWindow = std::make_unique<CDlgLogWindow>(L"Host", pParent ? pParent : m_pMainWindow.get());
    Open();
    Window().KillTimer(HIDE_TIMER_ID);
  }

  QWidget& Widget() { return *LogWindowWidget(Window()); }
  QWindow* MainWindowHandle() { return m_pMainWindow->windowHandle(); }

  // The log window's widget in a dock of the shown main window.
  QDockWidget& Dock() {
    auto* pDock = new QDockWidget(QStringLiteral("Log"), m_pMainWindow.get());
    m_pMainWindow->addDockWidget(Qt::BottomDockWidgetArea, pDock);
    pDock->setWidget(LogWindowWidget(Window()));
    m_pMainWindow->show();
    return *pDock;
  }

  // What the hide timer does when it fires, and Escape in the pane, as a person presses it.
  void FireHideTimer() { Window().SendMessage(WM_TIMER, HIDE_TIMER_ID); }
  void PressEscape() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Access::Pane(Window()).GetWidget(), &press);
  }

  std::unique_ptr<QMainWindow> m_pMainWindow;
};

// --- A tool window of the host's window ----------------------------------------------------------

struct ParentCase {
  const char* szName;
  bool bHostShownFirst;  // else the host's window is made only after the log window showed
  bool bChildAsParent;   // the parent is a widget inside the main window
};

class ParentTest : public PlacementTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(ParentTest, IsAToolWindowAboveTheHostsWindowThatNeitherOwnsNorCounts) {
  const ParentCase& c = GetParam();
  if (c.bHostShownFirst) m_pMainWindow->show();
  OpenWithParent(c.bChildAsParent ? m_pMainWindow->centralWidget() : nullptr);
  if (!c.bHostShownFirst) m_pMainWindow->show();

  ASSERT_TRUE(Widget().isVisible());
  EXPECT_TRUE(Widget().isWindow());
  EXPECT_EQ(Widget().windowType(), Qt::Tool);
  EXPECT_EQ(Widget().parent(), nullptr) << "owned by the host, it would go with its window";
  EXPECT_FALSE(Widget().testAttribute(Qt::WA_QuitOnClose));
  ASSERT_TRUE(Widget().windowHandle());
  ASSERT_TRUE(MainWindowHandle());
  EXPECT_EQ(Widget().windowHandle()->transientParent(), MainWindowHandle());

  // Once the window exists a parent changes nothing.
  EXPECT_FALSE(Window().SetParentWidget(nullptr));
  Window().ShowWindow(SW_HIDE);
  Window().ShowWindow(SW_SHOW);
  EXPECT_EQ(Widget().windowType(), Qt::Tool);
  EXPECT_EQ(Widget().windowHandle()->transientParent(), MainWindowHandle());
}

INSTANTIATE_TEST_SUITE_P(Parents, ParentTest,
                         ::testing::ValuesIn(std::vector<ParentCase>{
                             {"HostShownFirst", true, false},
                             {"HostShownAfterTheLogWindow", false, false},
                             {"AWidgetInsideTheHostsWindow", true, true},
                         }),
                         CaseName());

enum class HostGoes { kHidden, kMinimized, kClosed };

struct HostHideCase {
  const char* szName;
  HostGoes how;
};

class HostHideTest : public PlacementTest, public ::testing::WithParamInterface<HostHideCase> {};

TEST_P(HostHideTest, HidesWithTheHostsWindowAndStaysHiddenUntilShownAgain) {
  m_pMainWindow->show();
  OpenWithParent();
  ASSERT_TRUE(Window().IsWindowVisible());

  switch (GetParam().how) {
    case HostGoes::kHidden:
      m_pMainWindow->hide();
      break;
    case HostGoes::kMinimized:
      m_pMainWindow->showMinimized();
      break;
    case HostGoes::kClosed:
      m_pMainWindow->close();
      break;
  }
  EXPECT_FALSE(Window().IsWindowVisible());

  m_pMainWindow->showNormal();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Window().IsWindowVisible()) << "the host's window coming back leaves it hidden";

  Window().ShowWindow(SW_SHOW);
  EXPECT_TRUE(Window().IsWindowVisible());
  EXPECT_EQ(Widget().windowHandle()->transientParent(), MainWindowHandle());
}

INSTANTIATE_TEST_SUITE_P(HostWindow, HostHideTest,
                         ::testing::ValuesIn(std::vector<HostHideCase>{
                             {"Hidden", HostGoes::kHidden},
                             {"Minimized", HostGoes::kMinimized},
                             {"Closed", HostGoes::kClosed},
                         }),
                         CaseName());

TEST_F(PlacementTest, TheHostsWindowGoingFirstLeavesTheLogWindowWhole) {
  m_pMainWindow->show();
  OpenWithParent();
  const QPointer<QWidget> pWidget = &Widget();

  m_pMainWindow.reset();
  ASSERT_TRUE(pWidget) << "the host's window took the log window's widget with it";
  EXPECT_EQ(Window().GetSafeHwnd(), &Window());
  EXPECT_EQ(pWidget->windowHandle()->transientParent(), nullptr);

  Window().ShowWindow(SW_SHOW);
  EXPECT_TRUE(Window().IsWindowVisible());
  Window().Printf(L"%s\n", L"after the host's window went");
  EXPECT_TRUE(WaitForPrintedEnd(L"after the host's window went\n")) << platform::ToUtf8(Printed());
}

TEST_F(PlacementTest, TheLogWindowGoingFirstLeavesTheHostsWindowWhole) {
  m_pMainWindow->show();
  OpenWithParent();
  const QPointer<QWidget> pWidget = &Widget();

  CloseWindow();
  EXPECT_FALSE(pWidget);
  // The host's window no longer reaches anything of the log window's.
  m_pMainWindow->hide();
  m_pMainWindow->showMinimized();
  m_pMainWindow->showNormal();
  EXPECT_TRUE(m_pMainWindow->isVisible());
}

TEST_F(PlacementTest, AParentGoneBeforeSetLogPathLeavesAWindowOfItsOwn) {
  auto pPalette = std::make_unique<QWidget>();
  ASSERT_TRUE(Window().SetParentWidget(pPalette.get()));
  pPalette.reset();
  Open();
  EXPECT_TRUE(Window().IsWindowVisible());
  EXPECT_EQ(Widget().windowType(), Qt::Window);
  EXPECT_EQ(Widget().windowHandle()->transientParent(), nullptr);
}

// --- In a host's dock or layout ------------------------------------------------------------------

enum class Container { kNone, kDock, kLayout };

struct EmbedCase {
  const char* szName;
  Container container;
};

class EmbedTest : public PlacementTest, public ::testing::WithParamInterface<EmbedCase> {
 protected:
  // Places the log window's widget in the case's container of the shown main window.
  void Embed() {
    switch (GetParam().container) {
      case Container::kNone:
        m_pMainWindow->show();
        break;
      case Container::kDock:
        Dock();
        break;
      case Container::kLayout: {
        auto* pLayout = new QVBoxLayout(m_pMainWindow->centralWidget());
        pLayout->addWidget(LogWindowWidget(Window()));
        m_pMainWindow->show();
        break;
      }
    }
  }
  bool Embedded() const { return GetParam().container != Container::kNone; }
};

TEST_P(EmbedTest, NeitherTheHideTimerNorEscapeHidesAnEmbeddedWindow) {
  OpenWithParent();
  Embed();
  ASSERT_TRUE(Window().IsWindowVisible());
  EXPECT_EQ(Widget().isWindow(), !Embedded());

  FireHideTimer();
  EXPECT_EQ(Window().IsWindowVisible(), Embedded());
  Window().ShowWindow(SW_SHOW);
  PressEscape();
  EXPECT_EQ(Window().IsWindowVisible(), Embedded());
  EXPECT_TRUE(Window().GetSafeHwnd());
}

INSTANTIATE_TEST_SUITE_P(Containers, EmbedTest,
                         ::testing::ValuesIn(std::vector<EmbedCase>{
                             {"NoneAToolWindow", Container::kNone},
                             {"Dock", Container::kDock},
                             {"Layout", Container::kLayout},
                         }),
                         CaseName());

class HiddenEmbedTest : public EmbedTest {};

TEST_P(HiddenEmbedTest, AWindowThatHidItselfShowsOnceEmbedded) {
  WriteSettings("Auto Conceal Time=0\n");
  m_pWindow = std::make_unique<CDlgLogWindow>(L"Host", m_pMainWindow.get());
  Open();
  ASSERT_TRUE(uitest::WaitFor([&] { return !Window().IsWindowVisible(); }));

  Embed();
  EXPECT_TRUE(Window().IsWindowVisible());
}

INSTANTIATE_TEST_SUITE_P(Containers, HiddenEmbedTest,
                         ::testing::ValuesIn(std::vector<EmbedCase>{
                             {"Dock", Container::kDock},
                             {"Layout", Container::kLayout},
                         }),
                         CaseName());

TEST_F(PlacementTest, TakenOutOfItsDockItIsAToolWindowOfTheHostAgain) {
  OpenWithParent();
  Dock();
  ASSERT_FALSE(Widget().isWindow());

  Widget().setParent(nullptr);
  ASSERT_TRUE(Widget().isWindow());
  EXPECT_FALSE(Window().IsWindowVisible()) << "Qt hides a widget that changes parent";
  Window().ShowWindow(SW_SHOW);
  EXPECT_TRUE(Window().IsWindowVisible());
  EXPECT_EQ(Widget().windowType(), Qt::Tool);
  EXPECT_FALSE(Widget().testAttribute(Qt::WA_QuitOnClose));
  EXPECT_EQ(Widget().windowHandle()->transientParent(), MainWindowHandle());
}

TEST_F(PlacementTest, TheDockGoingFirstTakesThePaneAndTheLogGoesOn) {
  OpenWithParent();
  Dock();
  const QPointer<QWidget> pWidget = &Widget();

  m_pMainWindow.reset();  // and with it the dock and what it holds, as Qt's ownership has it
  EXPECT_FALSE(pWidget);
  EXPECT_EQ(Window().GetSafeHwnd(), nullptr);
  EXPECT_EQ(LogWindowWidget(Window()), nullptr);
  EXPECT_EQ(Access::Pane(Window()).GetSafeHwnd(), nullptr);
  EXPECT_GT(Window().Printf(L"%s\n", L"after the dock went"), 0);
  const std::string strLog = CloseAndReadEngineFile();
  EXPECT_NE(strLog.find("after the dock went"), std::string::npos) << strLog;
}

TEST_F(PlacementTest, TheLogWindowGoingFirstEmptiesTheDock) {
  OpenWithParent();
  QDockWidget& dock = Dock();
  const QPointer<QWidget> pWidget = &Widget();

  CloseWindow();
  EXPECT_FALSE(pWidget);
  EXPECT_EQ(dock.widget(), nullptr);
  dock.hide();
  dock.show();
  m_pMainWindow.reset();
}

}  // namespace
