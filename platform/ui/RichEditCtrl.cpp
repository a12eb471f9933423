/*
 * Answers line, selection and text calls by working directly on the text document, cursor and
 * scroll bars of the attached view, keeping no text or selection of its own. Each call fetches the
 * view afresh and falls back to a neutral result without one. Lines are the document's blocks, so
 * a wrapped paragraph still counts as one line. Edits that should move the caret go through the
 * view's own cursor and are handed back to it; the others use a separate cursor on the document.
 */
#include "platform/ui/RichEditCtrl.h"

#include <algorithm>

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/ui/RichEditWidget.h"

namespace {

// The view's paragraph separator, read back as the control's line break.
CString ToControlText(QString strText) {
  // One character replaces one, so offsets into the returned text still match positions in the
  // view.
  strText.replace(QChar::ParagraphSeparator, u'\r');
  return strText.toStdWString();
}

}  // namespace

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

CRichEditCtrl::CRichEditCtrl() = default;
CRichEditCtrl::~CRichEditCtrl() = default;

platform::ui::RichEditWidget* CRichEditCtrl::Edit() const {
  // Gives null both when no widget is attached and when the widget is of another class.
  return dynamic_cast<platform::ui::RichEditWidget*>(GetWidget());
}

int CRichEditCtrl::GetLineCount() const {
  const auto* pEdit = Edit();
  return pEdit ? pEdit->document()->blockCount() : 0;
}

int CRichEditCtrl::LineLength(int nCharIndex) const {
  const auto* pEdit = Edit();
  if (!pEdit) return 0;
  const QTextBlock block = nCharIndex < 0 ? pEdit->textCursor().block()
                                          : pEdit->document()->findBlock(nCharIndex);
  // A block's length counts its separator, even for the last block. In "abc", break, "de", index 5
  // lies in a block of length 3, so the result is 2.
  return block.isValid() ? block.length() - 1 : 0;
}

int CRichEditCtrl::LineIndex(int nLine) const {
  const auto* pEdit = Edit();
  if (!pEdit) return -1;
  const QTextBlock block = nLine < 0 ? pEdit->textCursor().block()
                                     : pEdit->document()->findBlockByNumber(nLine);
  return block.isValid() ? block.position() : -1;
}

long CRichEditCtrl::GetTextLength() const {
  const auto* pEdit = Edit();
  // The document counts a final separator that is not text: an empty one reports 1, which gives 0
  // here.
  return pEdit ? pEdit->document()->characterCount() - 1 : 0;
}

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar) {
  auto* pEdit = Edit();
  if (!pEdit) return;
  QTextCursor cursor = pEdit->textCursor();
  if (nStartChar < 0) {
    if (!cursor.hasSelection()) return;  // nothing to clear; the caret stays as it is
    cursor.clearSelection();
  } else {
    const long nLength = GetTextLength();
    const long nEnd = nEndChar < 0 ? nLength : std::min(nEndChar, nLength);
    // The first call sets the anchor and the second moves only the caret. With at least 5
    // characters, SetSel(5, 2) leaves the caret at 2, and GetSel then reports 2 and 5.
    cursor.setPosition(static_cast<int>(std::min(nStartChar, nLength)));
    cursor.setPosition(static_cast<int>(nEnd), QTextCursor::KeepAnchor);
  }
  // textCursor() returned a copy, so the view changes only here.
  pEdit->setTextCursor(cursor);
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const {
  const auto* pEdit = Edit();
  // Without a view the cursor is null and both results are -1.
  const QTextCursor cursor = pEdit ? pEdit->textCursor() : QTextCursor();
  nStartChar = cursor.selectionStart();
  nEndChar = cursor.selectionEnd();
}

CString CRichEditCtrl::GetSelText() const {
  const auto* pEdit = Edit();
  return pEdit ? ToControlText(pEdit->textCursor().selectedText()) : CString();
}

int CRichEditCtrl::GetTextRange(long nFirst, long nLast, CString& strText) const {
  const auto* pEdit = Edit();
  strText.clear();
  if (!pEdit) return 0;
  const long nLength = GetTextLength();
  nLast = nLast < 0 ? nLength : std::min(nLast, nLength);
  // The end is settled first because it is the upper bound here. With 10 characters, the range 8
  // to 5 becomes 5 to 5 and is empty.
  nFirst = std::clamp(nFirst, 0L, nLast);
  QTextCursor cursor(pEdit->document());
  cursor.setPosition(static_cast<int>(nFirst));
  cursor.setPosition(static_cast<int>(nLast), QTextCursor::KeepAnchor);
  strText = ToControlText(cursor.selectedText());
  // This counts UTF-16 positions, so strText can be shorter where wchar_t has 32 bits and a
  // surrogate pair becomes one element.
  return static_cast<int>(nLast - nFirst);
}

void CRichEditCtrl::ReplaceSel(const wchar_t* szNewText, BOOL bCanUndo) {
  auto* pEdit = Edit();
  if (!pEdit) return;
  QTextDocument* pDocument = pEdit->document();
  // Remembered so that a document with undo already off is not switched on afterwards.
  const bool bUndoWasOn = pDocument->isUndoRedoEnabled();
  if (!bCanUndo && bUndoWasOn) pDocument->setUndoRedoEnabled(false);
  QTextCursor cursor = pEdit->textCursor();
  cursor.insertText(QString::fromWCharArray(szNewText));
  // Handing the cursor back puts the caret after the new text and scrolls it into view.
  pEdit->setTextCursor(cursor);
  if (!bCanUndo && bUndoWasOn) pDocument->setUndoRedoEnabled(true);
}

void CRichEditCtrl::ReplaceRange(long nStart, long nEnd, const wchar_t* szNewText, BOOL bCanUndo) {
  auto* pEdit = Edit();
  if (!pEdit) return;
  QTextDocument* pDocument = pEdit->document();
  const long nLength = GetTextLength();
  nEnd = nEnd < 0 ? nLength : std::min(nEnd, nLength);
  nStart = std::clamp(nStart, 0L, nEnd);
  const bool bUndoWasOn = pDocument->isUndoRedoEnabled();
  if (!bCanUndo && bUndoWasOn) pDocument->setUndoRedoEnabled(false);
  QTextCursor cursor(pDocument);
  // Inside the edit block the cursor does not lay out the lines it is moved to.
  cursor.beginEditBlock();
  cursor.setPosition(static_cast<int>(nStart));
  cursor.setPosition(static_cast<int>(nEnd), QTextCursor::KeepAnchor);
  cursor.insertText(QString::fromWCharArray(szNewText));
  cursor.endEditBlock();
  if (!bCanUndo && bUndoWasOn) pDocument->setUndoRedoEnabled(true);
}

int CRichEditCtrl::GetFirstVisibleLine() const {
  const auto* pEdit = Edit();
  return pEdit ? pEdit->FirstVisibleBlock().blockNumber() : 0;
}

BOOL CRichEditCtrl::LineScroll(int nLines, int nChars) {
  auto* pEdit = Edit();
  if (!pEdit) return FALSE;
  // Without line wrap the vertical scroll bar counts lines.
  QScrollBar* pVertical = pEdit->verticalScrollBar();
  // The bar limits the value to its range, so an oversized nLines stops at the first or last
  // position.
  pVertical->setValue(pVertical->value() + nLines);
  if (nChars != 0) {
    QScrollBar* pHorizontal = pEdit->horizontalScrollBar();
    // This bar counts pixels: 3 characters at an average width of 8 move it by 24.
    pHorizontal->setValue(pHorizontal->value() +
                          nChars * pEdit->fontMetrics().averageCharWidth());
  }
  return TRUE;
}

LRESULT CRichEditCtrl::DefWindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
  auto* pEdit = Edit();
  if (nMsg != WM_VSCROLL || !pEdit) return CWnd::DefWindowProc(nMsg, wParam, lParam);
  QScrollBar* pVertical = pEdit->verticalScrollBar();
  switch (LOWORD(static_cast<LPARAM>(wParam))) {
    case SB_TOP: pVertical->setValue(pVertical->minimum()); break;
    case SB_BOTTOM: pVertical->setValue(pVertical->maximum()); break;
    case SB_LINEUP: pVertical->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: pVertical->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: pVertical->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: pVertical->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    // An unlisted request moves nothing, yet still returns 0 without reaching the base class.
    default: break;
  }
  return 0;
}
