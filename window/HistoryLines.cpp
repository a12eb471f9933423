#include "window/HistoryLines.h"

#include <algorithm>

namespace {

// A slot that once held a very long line gives its storage back when the line leaves, so that one
// huge text does not keep its size for the pane's whole life.
constexpr std::size_t KEPT_SLOT_CAPACITY = 4096;
constexpr std::size_t FIRST_RING_SLOTS = 64;

// Every character that starts a new line in the widget: besides CR and LF, the text view takes
// the paragraph separator and its two frame marks as line breaks too.
bool IsLineBreak(wchar_t ch) {
  return ch == L'\r' || ch == L'\n' || ch == L'\u2029' || ch == L'\ufdd0' || ch == L'\ufdd1';
}

}  // namespace

CString& CHistoryLines::LineRing::push_back() {
  if (m_nCount == m_vecSlots.size()) {
    // Full: the lines move to the front in order, and the ring doubles.
    std::rotate(m_vecSlots.begin(),
                m_vecSlots.begin() + static_cast<std::ptrdiff_t>(m_nHead), m_vecSlots.end());
    m_nHead = 0;
    m_vecSlots.resize(std::max(FIRST_RING_SLOTS, m_vecSlots.size() * 2));
  }
  ++m_nCount;
  CString& strLine = back();
  strLine.clear();
  return strLine;
}

void CHistoryLines::LineRing::pop_front() {
  CString& strLine = front();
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
  m_strTail.clear();
  m_ringLines.clear();
}

int CHistoryLines::GetLineCount() const {
  const int nNewLines = static_cast<int>(m_ringLines.size());
  return m_nDropped < m_nWidgetLines ? m_nWidgetLines - m_nDropped + nNewLines : nNewLines;
}

bool CHistoryLines::HasChanges() const {
  return m_nDropped > 0 || !m_strTail.empty() || !m_ringLines.empty();
}

CString& CHistoryLines::LastLine() {
  return m_ringLines.empty() ? m_strTail : m_ringLines.back();
}

void CHistoryLines::DropFirstLine() {
  const int nKept = m_nWidgetLines - m_nDropped;
  if (nKept > 1) {
    ++m_nDropped;
  } else if (nKept == 1) {
    // The widget's last line goes together with what continues it.
    ++m_nDropped;
    m_strTail.clear();
    if (m_ringLines.empty()) m_ringLines.push_back();  // the pane is one empty line
  } else if (m_ringLines.size() > 1) {
    m_ringLines.pop_front();
  } else {
    m_ringLines.front().clear();
  }
}

void CHistoryLines::AppendLines(std::wstring_view text) {
  CString* pLine = &LastLine();
  std::size_t nStart = 0;
  for (std::size_t nPos = 0; nPos < text.size(); ++nPos) {
    const wchar_t ch = text[nPos];
    if (!IsLineBreak(ch)) continue;
    pLine->append(text.substr(nStart, nPos - nStart));
    if (ch == L'\r' && nPos + 1 < text.size() && text[nPos + 1] == L'\n') ++nPos;
    nStart = nPos + 1;
    pLine = &m_ringLines.push_back();
  }
  pLine->append(text.substr(nStart));
}

void CHistoryLines::Append(std::wstring_view text, int nMaxLines) {
  if (GetLineCount() > nMaxLines) DropFirstLine();
  AppendLines(text);
}

bool CHistoryLines::TakeUpdate(Update& update, int nMaxNewLines, std::size_t nMaxChars) {
  update.strAppend.clear();
  update.bReplaceAll = m_nDropped >= m_nWidgetLines;
  update.nDropLines = update.bReplaceAll ? 0 : m_nDropped;

  int nTakenLines = 0;
  if (update.bReplaceAll) {
    // The model's first line starts the widget's new text.
    update.strAppend = m_ringLines.front();
    m_ringLines.pop_front();
    nTakenLines = 1;
  } else {
    update.strAppend = m_strTail;
  }
  while (!m_ringLines.empty() && nTakenLines < nMaxNewLines &&
         update.strAppend.size() < nMaxChars) {
    update.strAppend += L'\n';
    update.strAppend += m_ringLines.front();
    m_ringLines.pop_front();
    ++nTakenLines;
  }

  m_nWidgetLines = update.bReplaceAll ? nTakenLines : m_nWidgetLines - m_nDropped + nTakenLines;
  m_nDropped = 0;
  m_strTail.clear();
  return HasChanges();
}

void CHistoryLines::SetWidgetLineCount(int nLines) {
  nLines = std::max(nLines, 1);
  if (nLines == m_nWidgetLines) return;
  if (m_nDropped >= m_nWidgetLines) {
    m_nDropped = nLines;  // still every line of it
  } else {
    m_nDropped = std::min(m_nDropped, nLines - 1);
  }
  m_nWidgetLines = nLines;
}
