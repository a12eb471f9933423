#include "window/HistoryRichEdit.h"

#include <utility>

#include "platform/LocalTime.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"

namespace {

// The most one update of the widget adds: Qt lays out about 200 one-line texts, or 10^4
// characters of long lines, a millisecond here, so the window's thread returns to its events
// within about 10 ms whatever the backlog. The paint that follows costs what the lines in view
// cost, which CHistoryLines::MAX_LINE_CHARS bounds.
constexpr int SHOW_UPDATE_LINES = 2000;
constexpr std::size_t SHOW_UPDATE_CHARS = 32 * 1024;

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

void CHistoryRichEdit::AppendText(const CString& strText) {
  QueueText(strText);
  while (ShowQueuedText(true)) {
  }
}

bool CHistoryRichEdit::QueueText(const CString& strText) { return QueueText({}, strText, {}); }

bool CHistoryRichEdit::QueueText(std::wstring_view strPrefix, std::wstring_view strText,
                                 std::wstring_view strSuffix) {
  std::lock_guard lock(m_mtxLines);
  if (!HasWindow()) {
    // Nothing will show the text; what a widget that went took with it is freed too.
    m_lines.Reset(1);
    m_bShowPending = false;
    return false;
  }
  if (!m_bTimePrefix && !m_bSplitOnComma) {
    // The lines take "\r\n", "\r" and "\n" each as one line break, which is what making every
    // line end "\r\n" first would leave.
    m_lines.Append({strPrefix, strText, strSuffix}, m_nMaxLines);
  } else {
    const CString strWhole = CString(strPrefix).append(strText).append(strSuffix);
    CString strPaneText = platform::Replace(strWhole, L"\r\n", L"\n");
    strPaneText = platform::Replace(strPaneText, L"\n", L"\r\n");
    if (m_bTimePrefix) strPaneText.insert(0, FormatHistoryTimePrefix(platform::GetLocalTime()));
    if (m_bSplitOnComma) strPaneText = SplitOnComma(strPaneText);
    m_lines.Append(strPaneText, m_nMaxLines);
  }
  return !std::exchange(m_bShowPending, true);
}

bool CHistoryRichEdit::ShowQueuedText() { return ShowQueuedText(false); }

bool CHistoryRichEdit::ShowQueuedText(bool bAppending) {
  // The widget is read before the lines are taken, so that no call into Qt runs while this thread
  // holds them: a message that Qt raised there would reach a log window's message handler, which
  // queues it here. Only this thread changes the widget, so it reads the same either way.
  const int nLines = GetLineCount();
  const auto nLastLineChars = static_cast<std::size_t>(LineLength(LineIndex(nLines - 1)));
  CHistoryLines::Update update;
  bool bMore;
  {
    // A printing thread that holds the lines may have lost its processor; rather than wait for
    // it, the window's thread can go back to its events and try again on its next turn.
    std::unique_lock lock(m_mtxLines, std::defer_lock);
    if (bAppending) {
      lock.lock();
    } else if (!lock.try_lock()) {
      return true;
    }
    m_lines.SetWidgetLines(nLines, nLastLineChars);
    bMore = m_lines.HasChanges() &&
            m_lines.TakeUpdate(update, SHOW_UPDATE_LINES, SHOW_UPDATE_CHARS);
    m_bShowPending = bMore;
  }

  // Drawn once at the end: the steps in between would each scroll the view.
  SetRedraw(FALSE);
  if (update.bReplaceAll) {
    ReplaceRange(0, -1, update.strAppend.c_str(), FALSE);
  } else {
    // The first lines go in place, which costs what they cost rather than the whole pane.
    if (update.nDropLines > 0) ReplaceRange(0, LineIndex(update.nDropLines), L"", FALSE);
    const long nEnd = GetTextLength();
    ReplaceRange(MarkStart(update.strOldMark, nEnd), nEnd, update.strAppend.c_str(), FALSE);
  }
  // The caret at the end, whatever the user had selected.
  const long nNewEnd = GetTextLength();
  SetSel(nNewEnd, nNewEnd);
  SetSel(-1, 0);
  SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  // SetRedraw schedules a paint for the next turn of the event loop, which keeps the edit and the
  // paint in separate turns; AppendText promises the paint before the next frame.
  SetRedraw(TRUE);
  if (bAppending) RedrawWindow();
  return bMore;
}

long CHistoryRichEdit::MarkStart(const CString& strMark, long nEnd) const {
  const long nStart = nEnd - static_cast<long>(strMark.size());
  if (strMark.empty() || nStart < 0) return nEnd;
  // A mark is all in the Basic Multilingual Plane: one position per character. The user may have
  // edited the line; then the new mark goes after whatever it holds now.
  CString strEnd;
  GetTextRange(nStart, nEnd, strEnd);
  return strEnd == strMark ? nStart : nEnd;
}

void CHistoryRichEdit::DiscardQueuedText() {
  std::lock_guard lock(m_mtxLines);
  m_lines.Reset(1);
  m_bShowPending = false;
}

bool CHistoryRichEdit::HasQueuedText() const {
  std::lock_guard lock(m_mtxLines);
  return m_lines.HasChanges();
}

bool CHistoryRichEdit::SetMaxLines(int nMaxLines) {
  std::lock_guard lock(m_mtxLines);
  m_nMaxLines = nMaxLines;
  return true;
}

void CHistoryRichEdit::SetTimePrefix(BOOL bTimePrefix) {
  std::lock_guard lock(m_mtxLines);
  m_bTimePrefix = bTimePrefix;
}

BOOL CHistoryRichEdit::GetTimePrefix() const {
  std::lock_guard lock(m_mtxLines);
  return m_bTimePrefix;
}

void CHistoryRichEdit::SetSplitOnComma(BOOL bSplitOnComma) {
  std::lock_guard lock(m_mtxLines);
  m_bSplitOnComma = bSplitOnComma;
}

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
