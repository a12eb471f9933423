// CHistoryLines: the history pane's append-and-trim rule run on a model of the pane's lines rather
// than on its widget. Texts are appended at the cost of their characters alone, however many lines
// the trimming drops again; the widget is then brought up to date in a few large edits that leave
// the same text as appending the texts to it one by one would have left.
//
// The model knows how many lines the widget shows and which of them the rule has dropped since,
// and holds the text not yet in the widget: a continuation of the widget's last line and whole
// new lines. Not thread-safe: the pane guards it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/Types.h"

class CHistoryLines {
 public:
  // The edits that bring the widget up to date, oldest change first.
  struct Update {
    // The widget's whole text is replaced by strAppend (every line it showed was dropped).
    bool bReplaceAll = false;
    // Otherwise: this many of the widget's first lines go, then strAppend goes at its end.
    int nDropLines = 0;
    // New text with one "\n" per line break; it starts on the widget's last line.
    CString strAppend;
  };

  // The widget shows nLines lines (at least 1) and nothing of it has been dropped.
  explicit CHistoryLines(int nWidgetLines = 1);

  // The pane's rule for one text: when the pane holds more than nMaxLines lines, its first line
  // goes (the only line of a one-line pane is emptied); then the text goes at the end, each
  // "\r\n", lone "\r" and lone "\n" starting a new line, as do the three characters the text
  // view also takes for a line break (U+2029, U+FDD0, U+FDD1).
  void Append(std::wstring_view text, int nMaxLines);
  // Lines the pane holds by the rule.
  int GetLineCount() const;
  // Whether the widget is behind the model.
  bool HasChanges() const;

  // Moves the oldest pending changes into update: every drop, and new lines up to about
  // nMaxNewLines lines or nMaxChars characters (at least one line's worth). The model then takes
  // the widget to hold the result. Returns whether changes remain for another update.
  bool TakeUpdate(Update& update, int nMaxNewLines, std::size_t nMaxChars);

  // The widget turned out to hold nLines lines (something other than the model edited it): the
  // model goes on from that count, keeping its pending text and drops as far as they still fit.
  void SetWidgetLineCount(int nLines);
  // Forgets every pending change; the widget is taken to hold nWidgetLines untouched lines.
  void Reset(int nWidgetLines);

 private:
  // Whole lines not yet in the widget, oldest first. A ring, so that the storage of dropped
  // lines is reused by the lines that follow them.
  class LineRing {
   public:
    bool empty() const { return m_nCount == 0; }
    std::size_t size() const { return m_nCount; }
    CString& front() { return (*this)[0]; }
    CString& back() { return (*this)[m_nCount - 1]; }
    CString& operator[](std::size_t nIndex) {
      return m_vecSlots[(m_nHead + nIndex) % m_vecSlots.size()];
    }
    // A new, empty last line.
    CString& push_back();
    void pop_front();
    void clear();

   private:
    std::vector<CString> m_vecSlots;
    std::size_t m_nHead = 0;
    std::size_t m_nCount = 0;
  };

  void DropFirstLine();
  // The lines of text in order; the first continues the current last line.
  void AppendLines(std::wstring_view text);
  CString& LastLine();

  int m_nWidgetLines;    // lines the widget holds
  int m_nDropped = 0;    // of those, how many from the first have been dropped
  CString m_strTail;     // appended to the widget's last line (while that line is kept)
  LineRing m_ringLines;  // the lines after it; all the lines once the widget's are all dropped
};
