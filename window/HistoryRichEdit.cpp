#include "window/HistoryRichEdit.h"

#include "platform/LocalTime.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"

namespace {

// The maximal runs of characters other than ",", each followed by "\r\n".
CString SplitOnComma(const CString& strText) {
  CString strBuffer;
  strBuffer.reserve(strText.size() + 2);
  std::size_t nPos = 0;
  while (nPos < strText.size()) {
    const std::size_t nComma = std::min(strText.find(L',', nPos), strText.size());
    if (nComma > nPos) {
      strBuffer.append(strText, nPos, nComma - nPos);
      strBuffer.append(L"\r\n");
    }
    nPos = nComma + 1;
  }
  return strBuffer;
}

}  // namespace

BEGIN_MESSAGE_MAP(CHistoryRichEdit, CRichEditCtrl)
  ON_WM_SETFOCUS()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CHistoryRichEdit::CHistoryRichEdit() = default;
CHistoryRichEdit::~CHistoryRichEdit() = default;

CString FormatHistoryTimePrefix(const SYSTEMTIME& stNow) {
  return platform::Format(L"[%02u:%02u:%02u]\t", static_cast<unsigned>(stNow.wHour),
                          static_cast<unsigned>(stNow.wMinute),
                          static_cast<unsigned>(stNow.wSecond));
}

void CHistoryRichEdit::AppendText(CString strText) {
  strText = platform::Replace(strText, L"\r\n", L"\n");
  strText = platform::Replace(strText, L"\n", L"\r\n");
  if (m_bTimePrefix) strText.insert(0, FormatHistoryTimePrefix(platform::GetLocalTime()));
  if (m_bSplitOnComma) strText = SplitOnComma(strText);

  // Drawn once at the end: the steps in between would each scroll the view.
  SetRedraw(FALSE);
  // The first line and its line break go in place, which leaves the same text as taking out all
  // that follows them and writing it back, at the cost of one line instead of the whole pane.
  if (GetLineCount() > m_nMaxLines) ReplaceRange(0, LineLength(0) + 1, L"", FALSE);
  const long nEnd = GetTextLength();
  ReplaceRange(nEnd, nEnd, strText.c_str(), FALSE);
  // The caret at the end, whatever the user had selected.
  const long nNewEnd = GetTextLength();
  SetSel(nNewEnd, nNewEnd);
  SetSel(-1, 0);
  SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  SetRedraw(TRUE);
  RedrawWindow();
}

bool CHistoryRichEdit::SetMaxLines(int nMaxLines) {
  m_nMaxLines = nMaxLines;
  return true;
}

void CHistoryRichEdit::SetTimePrefix(BOOL bTimePrefix) { m_bTimePrefix = bTimePrefix; }
BOOL CHistoryRichEdit::GetTimePrefix() const { return m_bTimePrefix; }
void CHistoryRichEdit::SetSplitOnComma(BOOL bSplitOnComma) { m_bSplitOnComma = bSplitOnComma; }
void CHistoryRichEdit::SetAcceptFocus(BOOL bAcceptFocus) { m_bAcceptFocus = bAcceptFocus; }

void CHistoryRichEdit::ScrollToLastLines(int nLines) {
  const int nScroll = GetLineCount() - nLines - GetFirstVisibleLine();
  if (nScroll > 0) LineScroll(nScroll, 0);
}

void CHistoryRichEdit::OnSetFocus(CWnd* pOldWnd) {
  if (m_bAcceptFocus || !pOldWnd) {
    CRichEditCtrl::OnSetFocus(pOldWnd);
    return;
  }
  pOldWnd->SetFocus();
}

BOOL CHistoryRichEdit::OnEraseBkgnd(CDC*) { return TRUE; }
