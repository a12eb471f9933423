// CHistoryRichEdit: the log window's history pane. Every text is appended at the end with its
// line ends made "\r\n", optionally behind a clock prefix and cut at its commas; the oldest line
// goes when the pane holds more lines than its limit, and the view follows the newest text. A line
// longer than CHistoryLines::MAX_LINE_CHARS shows that many characters and a mark that counts the
// rest.
//
// Texts may be queued from any thread: they go through the pane's rule at once, on a model of its
// lines, and the window's thread brings the widget up to date later in a few large edits. Every
// other member is for the window's thread only.
#pragma once

#include <mutex>
#include <string_view>

#include "platform/ui/RichEditCtrl.h"
#include "window/HistoryLines.h"

class CHistoryRichEdit : public CRichEditCtrl {
 public:
  CHistoryRichEdit();
  ~CHistoryRichEdit() override;

  // Appends strText at the end, whatever the user selected; drops exactly one old line first when
  // the pane holds more than the limit. Leaves nothing selected, the end in view, and the change
  // painted before the next frame. An empty text still trims and scrolls.
  void AppendText(const CString& strText);
  // Appends strText to the pane's lines as AppendText would, leaving the widget to
  // ShowQueuedText. Any thread. True when the text is the first since the widget was last brought
  // up to date: the caller then has the window's thread call ShowQueuedText. Without a window the
  // text is dropped, and so is any text still queued for a widget that has gone.
  bool QueueText(const CString& strText);
  // As QueueText(strPrefix + strText + strSuffix). Unless the clock prefix or the comma split is
  // on, that text is never made: of a line longer than the pane shows, only what it shows is
  // copied.
  bool QueueText(std::wstring_view strPrefix, std::wstring_view strText,
                 std::wstring_view strSuffix);
  // Brings the widget part of the way up to date with the queued texts, as large an edit as the
  // window's thread can make without holding up its events, and leaves the view as AppendText
  // does; the paint follows on a later turn of the event loop. True when more remains for another
  // call, or when a printing thread held the lines and the call made no edit.
  bool ShowQueuedText();
  // Forgets the queued texts: for a widget that is gone. Any thread.
  void DiscardQueuedText();
  // Whether queued texts wait for ShowQueuedText. Any thread.
  bool HasQueuedText() const;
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
  // bAppending: for AppendText, which waits for the lines and paints at once.
  bool ShowQueuedText(bool bAppending);
  // Where strMark starts if the widget's text, which ends at nEnd, ends with it; otherwise nEnd.
  long MarkStart(const CString& strMark, long nEnd) const;

  BOOL m_bAcceptFocus = 0;

  // The pane's lines and the settings that shape them, shared with the threads that queue texts.
  mutable std::mutex m_mtxLines;
  CHistoryLines m_lines;
  bool m_bShowPending = false;  // a show was asked for and has not run yet
  BOOL m_bSplitOnComma = 0;
  BOOL m_bTimePrefix = 0;
  int m_nMaxLines = 1000;
};

// "[%H:%M:%S]\t" of the given time: the clock prefix of an appended text.
CString FormatHistoryTimePrefix(const SYSTEMTIME& stNow);
