// CHistoryLines: the history pane's append-and-trim rule run on a model of the pane's lines rather
// than on its widget. Texts are appended at the cost of their characters alone, however many lines
// the trimming drops again; the widget is then brought up to date in a few large edits that leave
// the same text as appending the texts to it one by one would have left.
//
// The model knows how many lines the widget shows and which of them the rule has dropped since,
// and holds the text not yet in the widget: a continuation of the widget's last line and whole
// new lines. Not thread-safe: the pane guards it.
//
// A line longer than MAX_LINE_CHARS shows its first characters only, then a mark that counts the
// rest (LeftOutMark). The text view lays out and paints each line whole, so without the bound one
// long line would hold the window's thread for as long as its length. The model stores no more of
// a line than that either.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/Types.h"

class CHistoryLines {
 public:
  // The most characters (wchar_t units) of one line that the pane shows. The text view lays out
  // and paints every line it shows whole, however little of it is in view: some 0.1 ms for each
  // 1000 characters here. A view full of lines this long, even in a pane 70 lines tall, then
  // paints in under 10 ms.
  static constexpr std::size_t MAX_LINE_CHARS = 1024;

  // The edits that bring the widget up to date, oldest change first.
  struct Update {
    // The widget's whole text is replaced by strAppend (every line it showed was dropped).
    bool bReplaceAll = false;
    // Otherwise: this many of the widget's first lines go, then strAppend goes at its end.
    int nDropLines = 0;
    // When not empty: the widget's last line ends in this mark, and strAppend, which starts with
    // the mark's new count, takes its place.
    CString strOldMark;
    // New text with one "\n" per line break; it starts on the widget's last line.
    CString strAppend;
  };

  // The widget shows nLines lines (at least 1) and nothing of it has been dropped.
  explicit CHistoryLines(int nWidgetLines = 1);

  // The pane's rule for one text: when the pane holds more than nMaxLines lines, its first line
  // goes (the only line of a one-line pane is emptied); then the text goes at the end, each
  // "\r\n", lone "\r" and lone "\n" starting a new line, as do the three characters the text
  // view also takes for a line break (U+2029, U+FDD0, U+FDD1). The pieces of texts are taken as
  // one text.
  void Append(std::wstring_view text, int nMaxLines);
  void Append(std::initializer_list<std::wstring_view> pieces, int nMaxLines);
  // Lines the pane holds by the rule.
  int GetLineCount() const;
  // Whether the widget is behind the model.
  bool HasChanges() const;

  // Moves the oldest pending changes into update: every drop, and new lines up to about
  // nMaxNewLines lines or nMaxChars characters (at least one line's worth). The model then takes
  // the widget to hold the result. Returns whether changes remain for another update.
  bool TakeUpdate(Update& update, int nMaxNewLines, std::size_t nMaxChars);

  // The widget holds nLines lines, the last nLastLineLength positions long. When that is not what
  // the model made of it (something else edited it), the model goes on from there: it keeps its
  // pending text and drops as far as they still fit, and takes the last line to have no mark.
  void SetWidgetLines(int nLines, std::size_t nLastLineLength);
  // Forgets every pending change; the widget is taken to hold nWidgetLines untouched lines.
  void Reset(int nWidgetLines);

  // What a cut line shows after its first characters: " … [n characters left out]".
  static CString LeftOutMark(std::size_t nLeftOut);

 private:
  // A line as the pane shows it: its first characters, and how many more it had.
  struct Line {
    CString strText;
    std::size_t nLeftOut = 0;
    void clear() {
      strText.clear();
      nLeftOut = 0;
    }
  };

  // Whole lines not yet in the widget, oldest first. A ring, so that the storage of dropped
  // lines is reused by the lines that follow them.
  class LineRing {
   public:
    bool empty() const { return m_nCount == 0; }
    std::size_t size() const { return m_nCount; }
    Line& front() { return (*this)[0]; }
    Line& back() { return (*this)[m_nCount - 1]; }
    Line& operator[](std::size_t nIndex) {
      return m_vecSlots[(m_nHead + nIndex) % m_vecSlots.size()];
    }
    // A new, empty last line.
    Line& push_back();
    void pop_front();
    void clear();

   private:
    std::vector<Line> m_vecSlots;
    std::size_t m_nHead = 0;
    std::size_t m_nCount = 0;
  };

  void DropFirstLine();
  // The lines of text in order; the first continues the current last line.
  void AppendLines(std::wstring_view text);
  static void AddToLine(Line& line, std::wstring_view piece);
  // The line that text goes on: m_tail continues the widget's last line.
  Line& LastLine();
  // The widget's last line is nLength characters long, without a mark.
  void ForgetWidgetLastLine(std::size_t nLength);

  int m_nWidgetLines;  // lines the widget holds
  int m_nDropped = 0;  // of those, how many from the first have been dropped
  // The widget's last line: the characters it shows before any mark, and the count in its mark.
  std::size_t m_nLastShown = 0;
  std::size_t m_nLastLeftOut = 0;
  // Appended to the widget's last line (while that line is kept), as far as that line has room
  // then: a user's edit may have changed it meanwhile.
  Line m_tail;
  LineRing m_ringLines;  // the lines after it; all the lines once the widget's are all dropped
};
