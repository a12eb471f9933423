// A dialog with the history pane attached to its rich-edit control, and a second control beside
// it for the focus to come from.
#pragma once

#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QStringList>

#include "platform/ui/Dialog.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "window/HistoryRichEdit.h"

namespace historytest {

class CHistoryHost : public CDialog {
 public:
  CHistoryRichEdit m_pane;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_pane.SubclassDlgItem(uitest::IDC_TEST_PANE, this);
    return TRUE;
  }
};

class HistoryPaneTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    ASSERT_TRUE(m_host.CreateIndirect(uitest::kPaneAndOtherDialog));
    ASSERT_TRUE(m_pane.GetSafeHwnd());
  }

  QPlainTextEdit& PaneWidget() { return *static_cast<QPlainTextEdit*>(m_pane.GetWidget()); }
  QWidget& Viewport() { return *PaneWidget().viewport(); }
  // The pane's lines joined by "\n".
  std::wstring PaneText() { return PaneWidget().toPlainText().toStdWString(); }
  QStringList Lines() { return PaneWidget().toPlainText().split(u'\n'); }

  void ShowAndActivate() {
    m_host.ShowWindow(SW_SHOW);
    m_host.GetWidget()->activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return m_host.GetWidget()->isActiveWindow(); }));
  }

  CHistoryHost m_host;
  CHistoryRichEdit& m_pane = m_host.m_pane;
};

}  // namespace historytest
