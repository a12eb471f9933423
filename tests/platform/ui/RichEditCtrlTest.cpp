/*
 * Drives a rich-edit control inside a dialog and checks it through its own calls and, where those
 * cannot show the effect, through the QPlainTextEdit behind it. SetUp creates the dialog, whose
 * OnInitDialog attaches m_edit to the template's pane, so each fixture test starts with an
 * attached control. Positions and lengths count a line break as one character, however it was
 * written, and text reads back with a lone CR for it.
 */
#include <QPlainTextEdit>
#include <QScrollBar>

#include "platform/ui/Dialog.h"
#include "platform/ui/RichEditCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

class CEditHost : public CDialog {
 public:
  CRichEditCtrl m_edit;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_edit.SubclassDlgItem(uitest::IDC_TEST_PANE, this);
    return TRUE;
  }
};

class RichEditCtrlTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    ASSERT_TRUE(m_host.CreateIndirect(uitest::kPaneDialog));
    ASSERT_TRUE(m_edit.GetSafeHwnd());
  }
  // The cast is unchecked: it relies on the control's widget being a QPlainTextEdit, and on SetUp
  // having attached it.
  QPlainTextEdit& Edit() { return *static_cast<QPlainTextEdit*>(m_edit.GetWidget()); }

  CEditHost m_host;
  // Refers into m_host, so m_host has to stay declared before it.
  CRichEditCtrl& m_edit = m_host.m_edit;
};

struct LineCase {
  const char* szName;
  const wchar_t* szText;
  int nLines;
  // A break adds one: CR LF between "ab" and "cd" gives 2 + 1 + 2 = 5, not 6.
  long nLength;
  int nFirstLineLength;
};

class RichEditLineTest : public RichEditCtrlTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(RichEditLineTest, CountsLinesAndCharactersWithOneCharacterPerLineBreak) {
  m_edit.ReplaceSel(GetParam().szText, FALSE);
  EXPECT_EQ(m_edit.GetLineCount(), GetParam().nLines);
  EXPECT_EQ(m_edit.GetTextLength(), GetParam().nLength);
  EXPECT_EQ(m_edit.LineLength(0), GetParam().nFirstLineLength);
}

INSTANTIATE_TEST_SUITE_P(Lines, RichEditLineTest,
                         ::testing::ValuesIn(std::vector<LineCase>{
                             {"AnEmptyControlHasOneLine", L"", 1, 0, 0},
                             {"ATrailingBreakAddsAnEmptyLine", L"ab\r\n", 2, 3, 2},
                             {"CrLfIsOneBreak", L"ab\r\ncd", 2, 5, 2},
                             {"ALoneLfIsOneBreak", L"ab\ncd", 2, 5, 2},
                             {"ALoneCrIsOneBreak", L"ab\rcd", 2, 5, 2},
                             {"CrThenCrLfAreTwoBreaks", L"ab\r\r\ncd", 3, 6, 2},
                         }),
                         CaseName());

TEST_F(RichEditCtrlTest, SelectionEndsBeyondTheTextStandForItsEndAndMinusOneClears) {
  m_edit.ReplaceSel(L"abc\r\ndef", FALSE);
  // The stored text is "abc", one break and "def", 7 characters; position 4 is the d, and 1000 is
  // cut to 7.
  m_edit.SetSel(4, 1000);
  EXPECT_EQ(m_edit.GetSelText(), L"def");
  m_edit.SetSel(0, -1);
  EXPECT_EQ(m_edit.GetSelText(), L"abc\rdef");
  // Positions 2, 3 and 4 are c, the break and d; the end position itself is not included.
  m_edit.SetSel(2, 5);
  EXPECT_EQ(m_edit.GetSelText(), L"c\rd");

  m_edit.SetSel(-1, 0);
  long nStart = -1, nEnd = -1;
  m_edit.GetSel(nStart, nEnd);
  // A start of -1 leaves an empty selection; where the caret stands is not checked.
  EXPECT_EQ(nStart, nEnd);
  EXPECT_EQ(m_edit.GetSelText(), L"");
}

TEST_F(RichEditCtrlTest, TextRangeIsClampedLikeTheSelectionAndLeavesItAlone) {
  m_edit.ReplaceSel(L"abc\r\ndef", FALSE);
  m_edit.SetSel(1, 2);
  CString strRange = L"old";
  EXPECT_EQ(m_edit.GetTextRange(2, 5, strRange), 3);
  EXPECT_EQ(strRange, L"c\rd");
  // An end of -1 means the end of the text, so 7 - 4 = 3 characters are copied.
  EXPECT_EQ(m_edit.GetTextRange(4, -1, strRange), 3);
  EXPECT_EQ(strRange, L"def");
  EXPECT_EQ(m_edit.GetTextRange(-3, 2, strRange), 2);
  EXPECT_EQ(strRange, L"ab");
  // A start behind the end copies nothing, and the output string is emptied rather than left
  // holding "ab".
  EXPECT_EQ(m_edit.GetTextRange(6, 2, strRange), 0);
  EXPECT_EQ(strRange, L"");
  EXPECT_EQ(m_edit.GetSelText(), L"b");
}

TEST_F(RichEditCtrlTest, ReplaceSelReplacesTheSelectionOrInsertsAtTheCaret) {
  m_edit.ReplaceSel(L"one two", FALSE);
  m_edit.SetSel(0, 3);
  m_edit.ReplaceSel(L"1", FALSE);
  // With equal ends there is nothing to replace, so the next text goes in between "1" and the
  // blank.
  m_edit.SetSel(1, 1);
  m_edit.ReplaceSel(L"+", FALSE);
  EXPECT_EQ(Edit().toPlainText(), "1+ two");
}

TEST_F(RichEditCtrlTest, OnlyAnUndoableReplaceLeavesSomethingToUndo) {
  m_edit.ReplaceSel(L"kept", TRUE);
  EXPECT_TRUE(Edit().document()->isUndoAvailable());
  m_edit.ReplaceSel(L" fixed", FALSE);
  // The replace that cannot be undone also drops the undo step left by "kept".
  EXPECT_FALSE(Edit().document()->isUndoAvailable());
  EXPECT_TRUE(Edit().document()->isUndoRedoEnabled());  // the user can still undo what he types
}

TEST_F(RichEditCtrlTest, ScrollingMovesTheFirstVisibleLine) {
  m_host.ShowWindow(SW_SHOW);
  std::wstring strText;
  for (int i = 0; i < 200; ++i) strText += L"line\r\n";
  m_edit.ReplaceSel(strText.c_str(), FALSE);
  m_edit.SendMessage(WM_VSCROLL, SB_TOP, 0);
  ASSERT_EQ(m_edit.GetFirstVisibleLine(), 0);

  m_edit.LineScroll(50);
  EXPECT_EQ(m_edit.GetFirstVisibleLine(), 50);
  // The argument is relative to the present line: 50 - 20 = 30.
  m_edit.LineScroll(-20);
  EXPECT_EQ(m_edit.GetFirstVisibleLine(), 30);

  m_edit.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  const QScrollBar& bar = *Edit().verticalScrollBar();
  EXPECT_EQ(bar.value(), bar.maximum());
  EXPECT_EQ(m_edit.GetFirstVisibleLine(), bar.maximum());
  // Without a long scroll range the two checks above could hold with every value at 0.
  EXPECT_GT(bar.maximum(), 100);
}

}  // namespace
