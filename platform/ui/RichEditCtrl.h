// CRichEditCtrl: a multi-line text control over a plain-text view. Character positions count
// from 0 and each line break is one character; an empty control has one line, and a text that
// ends in a line break has one more, empty, line after it. A lone "\r", a lone "\n" and "\r\n"
// each insert one line break.
#pragma once

#include "platform/ui/Wnd.h"

namespace platform::ui {
class RichEditWidget;
}

class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)

 public:
  CRichEditCtrl();
  ~CRichEditCtrl() override;

  int GetLineCount() const;
  // The number of characters of the line holding character nCharIndex, without its line break;
  // a negative index means the caret's line.
  int LineLength(int nCharIndex = -1) const;
  // The position of the first character of line nLine (the caret's line when negative); -1 when
  // the control has no such line.
  int LineIndex(int nLine = -1) const;
  // The position just after the last character.
  long GetTextLength() const;
  // Selects from nStartChar up to nEndChar; an end that is negative or beyond the text stands for
  // the end of the text; a negative start clears the selection and leaves the caret.
  void SetSel(long nStartChar, long nEndChar);
  void GetSel(long& nStartChar, long& nEndChar) const;
  // The selection, each line break as "\r".
  CString GetSelText() const;
  // Sets strText to the characters from nFirst up to nLast (clamped like SetSel), each line break
  // as "\r", and returns the number of positions they span.
  int GetTextRange(long nFirst, long nLast, CString& strText) const;
  // Replaces the selection by szNewText (inserts at the caret when nothing is selected). Without
  // bCanUndo no undo step is recorded, and the undo history ends there.
  void ReplaceSel(const wchar_t* szNewText, BOOL bCanUndo = FALSE);
  // Replaces the characters from nStart up to nEnd (clamped like SetSel) by szNewText in place:
  // the selection and the caret keep their characters, and the view does not follow. Without
  // bCanUndo no undo step is recorded, and the undo history ends there. Costs what the changed
  // lines cost, whatever the length of the text.
  void ReplaceRange(long nStart, long nEnd, const wchar_t* szNewText, BOOL bCanUndo = FALSE);
  int GetFirstVisibleLine() const;
  // Scrolls the view down by nLines lines (up when negative) and right by nChars average
  // character widths.
  BOOL LineScroll(int nLines, int nChars = 0);

 protected:
  // WM_VSCROLL: SB_TOP, SB_BOTTOM, SB_LINEUP, SB_LINEDOWN, SB_PAGEUP and SB_PAGEDOWN move the view.
  LRESULT DefWindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  platform::ui::RichEditWidget* Edit() const;
};
