/*
 * Creates dialogs from templates, drives them through window calls or through their Qt widgets,
 * and checks start-up, sizing, fonts, painting, commands and destruction. CPaneHost records the
 * messages and commands that reach it, and the fixture creates a new one for each test, so the
 * counters start at zero. The last two tests do not use the fixture and therefore ensure the Qt
 * application themselves before they make a window.
 */
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/ui/DC.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/RichEditCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

// Each handler also calls its CDialog counterpart, so recording leaves the normal behaviour in
// place, such as OnOK and OnCancel hiding the dialog.
class CPaneHost : public CDialog {
 public:
  CPaneHost() : CDialog(uitest::IDD_TEST_DIALOG) {}

  CRichEditCtrl m_pane;
  bool m_bInitRan = false;
  int m_nSizesBeforeInit = 0;
  bool m_bPaneHadWindowAtInitEnd = false;
  QSize m_sizeLast;
  int m_nOK = 0;
  int m_nCancel = 0;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Set after the base call, so a size message sent during that call would still count as coming
    // before the start-up.
    m_bInitRan = true;
    // Ties m_pane to the control the template has already created, so the handle can be read on
    // the next line. Noting it here shows that the control is attached before Create returns.
    m_pane.SubclassDlgItem(uitest::IDC_TEST_PANE, this);
    m_bPaneHadWindowAtInitEnd = m_pane.GetSafeHwnd() != nullptr;
    return TRUE;
  }
  // Not an override: it is reached through the ON_WM_SIZE entry in the message map, without which
  // m_sizeLast would never be set.
  void OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_bInitRan) ++m_nSizesBeforeInit;
    m_sizeLast = QSize(cx, cy);
  }
  void OnOK() override {
    ++m_nOK;
    CDialog::OnOK();
  }
  void OnCancel() override {
    ++m_nCancel;
    CDialog::OnCancel();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaneHost, CDialog)
  ON_WM_SIZE()
END_MESSAGE_MAP()

class DialogTest : public uitest::UiTest {
 protected:
  // The template has to be registered before Create looks it up by its id. A failed assertion here
  // keeps the test body from running on a missing window.
  void SetUp() override {
    uitest::UiTest::SetUp();
    platform::ui::RegisterDialogTemplate(uitest::kPaneDialog);
    ASSERT_TRUE(m_dlg.Create(uitest::IDD_TEST_DIALOG, nullptr));
  }
  // This and PaneWidget dereference the widget pointer, so they may be used only while the window
  // exists.
  QWidget& DialogWidget() { return *m_dlg.GetWidget(); }
  QWidget& PaneWidget() { return *m_dlg.m_pane.GetWidget(); }

  CPaneHost m_dlg;
};

TEST_F(DialogTest, CreateRunsTheStartUpBeforeItReturnsWithTheControlAttached) {
  EXPECT_TRUE(m_dlg.m_bInitRan);
  EXPECT_EQ(m_dlg.m_nSizesBeforeInit, 1);  // the window learns its size before its controls
  EXPECT_TRUE(m_dlg.m_bPaneHadWindowAtInitEnd);
  EXPECT_EQ(PaneWidget().parentWidget(), &DialogWidget());
  EXPECT_EQ(DialogWidget().windowTitle(), "Log Window");
  EXPECT_FALSE(m_dlg.IsWindowVisible());  // the template is not WS_VISIBLE
  EXPECT_FALSE(m_dlg.Create(uitest::IDD_TEST_DIALOG, nullptr));  // one window per object
}

// Whatever fontconfig's "monospace" is (Noto Sans Mono is one that Qt measures as proportional),
// the dialog and its pane get a fixed-pitch font when any installed font is one.
TEST_F(DialogTest, DialogUnitsBecomePixelsThroughTheFixedPitchDialogFont) {
  const QFont font = DialogWidget().font();
  const QFontMetrics metrics(font);
  // The average width of the 52 letters, rounded to whole pixels. Four horizontal units make one
  // such width and eight vertical units one font height: with a width of 8 and a height of 16, the
  // 432 by 318 units become 864 by 636 pixels.
  const double cxChar =
      std::round(metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
                 52.0);
  const double cyChar = metrics.height();

  CRect rcClient;
  m_dlg.GetClientRect(&rcClient);
  EXPECT_EQ(rcClient.Width(), std::lround(432 * cxChar / 4));
  EXPECT_EQ(rcClient.Height(), std::lround(318 * cyChar / 8));
  EXPECT_EQ(PaneWidget().geometry(),
            QRect(0, 0, std::lround(431 * cxChar / 4), std::lround(316 * cyChar / 8)));

  const QStringList families = QFontDatabase::families();
  const auto IsFixedPitch = [](const QString& strFamily) {
    return QFontInfo(QFont(strFamily)).fixedPitch();
  };
  // The size checks above hold for any font, so only the pitch checks are skipped when no
  // fixed-pitch font is installed.
  if (std::none_of(families.begin(), families.end(), IsFixedPitch)) {
    GTEST_SKIP() << "no installed font is fixed pitch";
  }
  EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
  EXPECT_TRUE(QFontInfo(PaneWidget().font()).fixedPitch());
}

TEST_F(DialogTest, ShowWindowShowsAndHidesAndTellsThePreviousState) {
  // The result is the visibility before the call: false on the first show, true when the visible
  // dialog is then hidden.
  EXPECT_FALSE(m_dlg.ShowWindow(SW_SHOW));
  EXPECT_TRUE(m_dlg.IsWindowVisible());
  EXPECT_TRUE(m_dlg.ShowWindow(SW_HIDE));
  EXPECT_FALSE(m_dlg.IsWindowVisible());
  EXPECT_TRUE(m_dlg.m_pane.GetSafeHwnd());  // hidden, not destroyed
}

TEST_F(DialogTest, SizeMessagesFollowResizesAndAChildMovesOntoTheClientRectangle) {
  // Shown first because Qt sends a visible widget its resize event at once but puts it off for a
  // hidden one.
  m_dlg.ShowWindow(SW_SHOW);
  DialogWidget().resize(500, 300);
  EXPECT_EQ(m_dlg.m_sizeLast, QSize(500, 300));

  CRect rcClient;
  m_dlg.GetClientRect(&rcClient);
  EXPECT_EQ(rcClient, CRect(0, 0, 500, 300));
  m_dlg.m_pane.MoveWindow(&rcClient, TRUE);
  EXPECT_EQ(PaneWidget().geometry(), QRect(0, 0, 500, 300));
}

TEST_F(DialogTest, TheDefaultEraseFillsWithTheWindowsBackgroundBrush) {
  QImage image(8, 8, QImage::Format_RGB32);
  for (CWnd* pWnd : {static_cast<CWnd*>(&m_dlg), static_cast<CWnd*>(&m_dlg.m_pane)}) {
    // Red to begin with, so an erase that painted nothing would leave a colour the check can tell
    // from the background.
    image.fill(Qt::red);
    {
      // The inner block ends the painter before the pixel is read; the CDC, declared after it,
      // goes first.
      QPainter painter(&image);
      CDC dc(painter, image.rect());
      // The device context travels as a pointer in wParam, and TRUE reports that the background
      // was erased.
      EXPECT_EQ(pWnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0), TRUE);
    }
    // A scroll area shows its contents on its viewport, so the pane's expected colour comes from
    // there and not from the outer widget.
    const QWidget* pSurface =
        pWnd == &m_dlg ? &DialogWidget()
                       : qobject_cast<QAbstractScrollArea*>(&PaneWidget())->viewport();
    EXPECT_EQ(image.pixelColor(4, 4),
              pSurface->palette().brush(pSurface->backgroundRole()).color());
  }
}

enum class Command { kEscapeInThePane, kEnterInThePane, kCloseBox };

struct CommandCase {
  const char* szName;
  Command command;
  int nExpectedOK;
  int nExpectedCancel;
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class DialogCommandTest : public DialogTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(DialogCommandTest, EndsTheModelessDialogByHidingIt) {
  m_dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(uitest::WaitFor([&] { return DialogWidget().isVisible(); }));
  const CommandCase& c = GetParam();
  if (c.command == Command::kCloseBox) {
    DialogWidget().close();
  } else {
    const int nKey = c.command == Command::kEscapeInThePane ? Qt::Key_Escape : Qt::Key_Return;
    QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier);
    // The key goes to the pane, not the dialog, so it has to find its way up to become a command.
    // sendEvent returns after delivery, so the counters can be read without pumping.
    QApplication::sendEvent(&PaneWidget(), &press);
  }

  EXPECT_EQ(m_dlg.m_nOK, c.nExpectedOK);
  EXPECT_EQ(m_dlg.m_nCancel, c.nExpectedCancel);
  EXPECT_FALSE(m_dlg.IsWindowVisible());
  // Ending a modeless dialog leaves both windows in existence, merely hidden.
  EXPECT_TRUE(m_dlg.GetSafeHwnd());
  EXPECT_TRUE(m_dlg.m_pane.GetSafeHwnd());
}

INSTANTIATE_TEST_SUITE_P(Commands, DialogCommandTest,
                         ::testing::ValuesIn(std::vector<CommandCase>{
                             {"EscapeInThePaneIsCancel", Command::kEscapeInThePane, 0, 1},
                             {"EnterInThePaneIsOK", Command::kEnterInThePane, 1, 0},
                             {"TheCloseBoxIsCancel", Command::kCloseBox, 0, 1},
                         }),
                         CaseName());

TEST(DialogCreation, FailsForAnUnknownTemplateOrControlClass) {
  ASSERT_TRUE(platform::ui::EnsureApplication());
  static constexpr DialogItemTemplate kUnknownItems[] = {
      {1, L"NoSuchClass", L"", 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0}};
  static constexpr DialogTemplate kUnknown = {
      7, 0, 0, 50, 50, uitest::kDialogStyle, 0, L"", 8, 400, false, 0, L"Fixedsys", kUnknownItems};

  CDialog dlg;
  EXPECT_FALSE(dlg.Create(12345, nullptr));
  // One control of an unknown class fails the whole dialog, and the null handle below shows that
  // no half-made window stays attached.
  EXPECT_FALSE(dlg.CreateIndirect(kUnknown));
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(DialogDestruction, ADestroyedDialogLeavesItsAttachedControlWindowless) {
  ASSERT_TRUE(platform::ui::EnsureApplication());
  platform::ui::RegisterDialogTemplate(uitest::kPaneDialog);
  CPaneHost dlg;
  ASSERT_TRUE(dlg.Create(uitest::IDD_TEST_DIALOG, nullptr));
  ASSERT_TRUE(dlg.m_pane.GetSafeHwnd());
  // The control's window goes with the dialog's, but the m_pane object lives on as a member of
  // dlg. Its calls have to cope with having no window: GetLineCount then gives 0.
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dlg.m_pane.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dlg.m_pane.GetLineCount(), 0);
}

}  // namespace
