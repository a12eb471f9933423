#include "window/HistoryLines.h"

#include <algorithm>

#include "platform/WideFormat.h"

namespace {

// A slot that once held a long line gives its storage back when the line leaves, so that a burst of
// long lines does not keep its size for the pane's whole life.
constexpr std::size_t KEPT_SLOT_CAPACITY = 256;
constexpr std::size_t FIRST_RING_SLOTS = 64;

// Every character that starts a new line in the widget: besides CR and LF, the text view takes
// the paragraph separator and its two frame marks as line breaks too.
bool IsLineBreak(wchar_t ch) {
  return ch == L'\r' || ch == L'\n' || ch == L'\u2029' || ch == L'\ufdd0' || ch == L'\ufdd1';
}

// A text from outside may carry UTF-16 in its wchar_t units, and the text view joins a high and a
// low surrogate into one character.
bool IsHighSurrogate(wchar_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

// How much of text goes into the nRoom places left in a line. The last place never holds a high
// surrogate: the low one that completes it would be cut off.
std::size_t KeptLength(std::wstring_view text, std::size_t nRoom) {
  std::size_t nKeep = std::min(text.size(), nRoom);
  if (nKeep == nRoom && nKeep > 0 && IsHighSurrogate(text[nKeep - 1])) --nKeep;
  return nKeep;
}

// The shown form of a line.
void AppendShown(CString& strOut, const CString& strText, std::size_t nLeftOut) {
  strOut += strText;
  if (nLeftOut > 0) strOut += CHistoryLines::LeftOutMark(nLeftOut);
}

}  // namespace

CHistoryLines::Line& CHistoryLines::LineRing::push_back() {
  if (m_nCount == m_vecSlots.size()) {
    // Full: the lines move to the front in order, and the ring doubles.
    std::rotate(m_vecSlots.begin(),
                m_vecSlots.begin() + static_cast<std::ptrdiff_t>(m_nHead), m_vecSlots.end());
    m_nHead = 0;
    m_vecSlots.resize(std::max(FIRST_RING_SLOTS, m_vecSlots.size() * 2));
  }
  ++m_nCount;
  Line& line = back();
  line.clear();
  return line;
}

void CHistoryLines::LineRing::pop_front() {
  CString& strLine = front().strText;
  if (strLine.capacity() > KEPT_SLOT_CAPACITY) CString().swap(strLine);
  m_nHead = (m_nHead + 1) % m_vecSlots.size();
  --m_nCount;
}

void CHistoryLines::LineRing::clear() {
  while (!empty()) pop_front();
}

CHistoryLines::CHistoryLines(int nWidgetLines) { Reset(nWidgetLines); }

void CHistoryLines::Reset(int nWidgetLines) {
  m_nWidgetLines = std::max(nWidgetLines, 1);
  m_nDropped = 0;
  ForgetWidgetLastLine(0);
  m_tail.clear();
  m_ringLines.clear();
}

void CHistoryLines::ForgetWidgetLastLine(std::size_t nLength) {
  m_nLastShown = nLength;
  m_nLastLeftOut = 0;
}

CString CHistoryLines::LeftOutMark(std::size_t nLeftOut) {
  return platform::Format(nLeftOut == 1 ? L" \u2026 [%zu character left out]"
                                        : L" \u2026 [%zu characters left out]",
                          nLeftOut);
}

int CHistoryLines::GetLineCount() const {
  const int nNewLines = static_cast<int>(m_ringLines.size());
  return m_nDropped < m_nWidgetLines ? m_nWidgetLines - m_nDropped + nNewLines : nNewLines;
}

bool CHistoryLines::HasChanges() const {
  return m_nDropped > 0 || !m_tail.strText.empty() || m_tail.nLeftOut > 0 || !m_ringLines.empty();
}

CHistoryLines::Line& CHistoryLines::LastLine() {
  return m_ringLines.empty() ? m_tail : m_ringLines.back();
}

void CHistoryLines::DropFirstLine() {
  const int nKept = m_nWidgetLines - m_nDropped;
  if (nKept > 1) {
    ++m_nDropped;
  } else if (nKept == 1) {
    // The widget's last line goes together with what continues it.
    ++m_nDropped;
    ForgetWidgetLastLine(0);
    m_tail.clear();
    if (m_ringLines.empty()) m_ringLines.push_back();  // the pane is one empty line
  } else if (m_ringLines.size() > 1) {
    m_ringLines.pop_front();
  } else {
    m_ringLines.front().clear();
  }
}

void CHistoryLines::AddToLine(Line& line, std::wstring_view piece) {
  if (line.nLeftOut == 0) {
    const std::size_t nKeep = KeptLength(piece, MAX_LINE_CHARS - line.strText.size());
    line.strText.append(piece.substr(0, nKeep));
    piece.remove_prefix(nKeep);
  }
  line.nLeftOut += piece.size();
}

void CHistoryLines::AppendLines(std::wstring_view text) {
  Line* pLine = &LastLine();
  std::size_t nStart = 0;
  for (std::size_t nPos = 0; nPos < text.size(); ++nPos) {
    const wchar_t ch = text[nPos];
    if (!IsLineBreak(ch)) continue;
    AddToLine(*pLine, text.substr(nStart, nPos - nStart));
    if (ch == L'\r' && nPos + 1 < text.size() && text[nPos + 1] == L'\n') ++nPos;
    nStart = nPos + 1;
    pLine = &m_ringLines.push_back();
  }
  AddToLine(*pLine, text.substr(nStart));
}

void CHistoryLines::Append(std::wstring_view text, int nMaxLines) { Append({text}, nMaxLines); }

void CHistoryLines::Append(std::initializer_list<std::wstring_view> pieces, int nMaxLines) {
  if (GetLineCount() > nMaxLines) DropFirstLine();
  bool bAfterCr = false;
  for (std::wstring_view piece : pieces) {
    // A "\r\n" split between two pieces is still one line break.
    if (bAfterCr && piece.starts_with(L'\n')) {
      piece.remove_prefix(1);
      bAfterCr = false;
    }
    if (!piece.empty()) bAfterCr = piece.back() == L'\r';
    AppendLines(piece);
  }
}

bool CHistoryLines::TakeUpdate(Update& update, int nMaxNewLines, std::size_t nMaxChars) {
  update.strAppend.clear();
  update.bReplaceAll = m_nDropped >= m_nWidgetLines;
  update.nDropLines = update.bReplaceAll ? 0 : m_nDropped;

  update.strOldMark.clear();
  const auto takeLine = [&] {
    const Line& line = m_ringLines.front();
    AppendShown(update.strAppend, line.strText, line.nLeftOut);
    m_nLastShown = line.strText.size();
    m_nLastLeftOut = line.nLeftOut;
    m_ringLines.pop_front();
  };
  int nTakenLines = 0;
  if (update.bReplaceAll) {
    // The model's first line starts the widget's new text.
    takeLine();
    nTakenLines = 1;
  } else {
    // What continues the widget's last line fills the room it has left; a cut line takes nothing
    // more, and its mark, when more is left out, gets the new count.
    const std::size_t nRoom =
        m_nLastLeftOut > 0 ? 0 : MAX_LINE_CHARS - std::min(MAX_LINE_CHARS, m_nLastShown);
    const std::size_t nKeep = KeptLength(m_tail.strText, nRoom);
    const std::size_t nLeftOut = m_tail.strText.size() - nKeep + m_tail.nLeftOut;
    if (nLeftOut > 0 && m_nLastLeftOut > 0) update.strOldMark = LeftOutMark(m_nLastLeftOut);
    m_nLastShown += nKeep;
    m_nLastLeftOut += nLeftOut;
    update.strAppend.assign(m_tail.strText, 0, nKeep);
    if (nLeftOut > 0) update.strAppend += LeftOutMark(m_nLastLeftOut);
  }
  while (!m_ringLines.empty() && nTakenLines < nMaxNewLines &&
         update.strAppend.size() < nMaxChars) {
    update.strAppend += L'\n';
    takeLine();
    ++nTakenLines;
  }

  m_nWidgetLines = update.bReplaceAll ? nTakenLines : m_nWidgetLines - m_nDropped + nTakenLines;
  m_nDropped = 0;
  m_tail.clear();
  return HasChanges();
}

void CHistoryLines::SetWidgetLines(int nLines, std::size_t nLastLineLength) {
  nLines = std::max(nLines, 1);
  // A last line shorter than the model made it lost some of its characters, perhaps its mark; a
  // character takes at least one position in the widget.
  const std::size_t nMadeLength =
      m_nLastShown + (m_nLastLeftOut > 0 ? LeftOutMark(m_nLastLeftOut).size() : 0);
  if (nLines != m_nWidgetLines || nLastLineLength < nMadeLength) {
    ForgetWidgetLastLine(nLastLineLength);
  }
  if (nLines == m_nWidgetLines) return;
  if (m_nDropped >= m_nWidgetLines) {
    m_nDropped = nLines;  // still every line of it
  } else {
    m_nDropped = std::min(m_nDropped, nLines - 1);
  }
  m_nWidgetLines = nLines;
}
