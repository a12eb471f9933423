// CHistoryRichEdit: the log window's history pane. Every text is appended at the end with its
// line ends made "\r\n", optionally behind a clock prefix and cut at its commas; the oldest line
// goes when the pane holds more lines than its limit, and the view follows the newest text.
// Only the window's thread calls it.
#pragma once

#include "platform/ui/RichEditCtrl.h"

class CHistoryRichEdit : public CRichEditCtrl {
 public:
  CHistoryRichEdit();
  ~CHistoryRichEdit() override;

  // Appends strText at the end, whatever the user selected; drops exactly one old line first when
  // the pane holds more than the limit. Leaves nothing selected, the end in view, and the change
  // painted before the next frame. An empty text still trims and scrolls.
  void AppendText(CString strText);
  // Any value is kept as it is; always true.
  bool SetMaxLines(int nMaxLines);
  void SetTimePrefix(BOOL bTimePrefix);
  BOOL GetTimePrefix() const;
  void SetSplitOnComma(BOOL bSplitOnComma);
  void SetAcceptFocus(BOOL bAcceptFocus);
  // Scrolls down so that the view starts at line (line count - nLines) as far as it can; never up.
  void ScrollToLastLines(int nLines);

 protected:
  // Off: the focus goes straight back to the window that lost it (kept when there is none).
  void OnSetFocus(CWnd* pOldWnd);
  // Erases nothing: the control paints its whole area itself.
  BOOL OnEraseBkgnd(CDC* pDC);

  DECLARE_MESSAGE_MAP()

 private:
  BOOL m_bAcceptFocus = 0;
  BOOL m_bSplitOnComma = 0;
  BOOL m_bTimePrefix = 0;
  int m_nMaxLines = 1000;
};

// "[%H:%M:%S]\t" of the given time: the clock prefix of an appended text.
CString FormatHistoryTimePrefix(const SYSTEMTIME& stNow);
