// Printing: each message becomes a log text for the engine and a display line for the pane, which
// travels to the window's thread through the window's queue.
#include <chrono>
#include <cstdarg>
#include <vector>

#include "platform/LocalTime.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"
#include "window/DlgLogWindow.h"

namespace {

struct CodeText {
  int nCode;
  const wchar_t* szText;
};

constexpr CodeText kCodeTexts[] = {
    {static_cast<int>(LOGLEVEL_NORMAL), L"LOGLEVEL_NORMAL"},
    {static_cast<int>(LOGLEVEL_WARNING), L"LOGLEVEL_WARNING"},
    {static_cast<int>(LOGLEVEL_ERROR), L"LOGLEVEL_ERROR"},
    {static_cast<int>(LOGLEVEL_DEBUG), L"LOGLEVEL_DEBUG"},
    {static_cast<int>(LOGLEVEL_DEBUG2), L"LOGLEVEL_DEBUG2"},
    {static_cast<int>(LOGLEVEL_DEBUG3), L"LOGLEVEL_DEBUG3"},
    {static_cast<int>(LOGLEVEL_INFO), L"LOGLEVEL_INFO"},
    {static_cast<int>(LOGLEVEL_DEBUGF), L"LOGLEVEL_DEBUGF"},
    {static_cast<int>(0x80004001u), L"Not implemented"},
    {static_cast<int>(0x80004003u), L"Invalid pointer"},
    {static_cast<int>(0x80004004u), L"Operation abortedv"},
    {static_cast<int>(0x80004005u), L"Unspecified Failure"},
    {static_cast<int>(0x8000000Au),
     L"The data necessary to complete this operation is not yet available"},
    {static_cast<int>(0x80070005u), L"Access to method denied"},
    {static_cast<int>(0x8007000Eu), L"Out of memory"},
    {static_cast<int>(0x80070057u), L"Invalid argument"},
};

constexpr int PRINT_COUNT_LAST = 999999;
// Display texts queued behind one wake message before another wake is posted.
constexpr std::size_t DISPLAY_REWAKE_COUNT = 1024;
// One slice of the window's thread showing queued texts: at most this long and this many texts,
// taken from the queue a few at a time so that printing threads never wait long for its lock.
constexpr auto DISPLAY_SLICE_TIME = std::chrono::milliseconds(15);
constexpr std::size_t DISPLAY_SLICE_TEXTS = 256;
constexpr std::size_t DISPLAY_BATCH_TEXTS = 32;

CString FormatMessageV(const wchar_t* szFormat, va_list args) {
  CString strMessage;
  platform::FormatV(strMessage, szFormat, args);
  return strMessage;
}

}  // namespace

int CDlgLogWindow::Printf(const wchar_t* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  const CString strMessage = FormatMessageV(szFormat, args);
  va_end(args);
  return PrintMessage(strMessage);
}

int CDlgLogWindow::Printf(int nCode, const wchar_t* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  const CString strMessage = FormatMessageV(szFormat, args);
  va_end(args);
  return PrintCodedMessage(nCode, strMessage);
}

int CDlgLogWindow::Printf(CString strText) {
  // Outside text often comes this way: "%%" is one "%", and every other conversion is shown as it
  // stands, since no argument was passed for it.
  return PrintMessage(platform::Replace(strText, L"%%", L"%"));
}

int CDlgLogWindow::NextPrintCount() {
  // After 1000000 the count starts again at 0.
  int nCount = m_nPrintCount.load(std::memory_order_relaxed);
  int nNext;
  do {
    nNext = nCount > PRINT_COUNT_LAST ? 0 : nCount + 1;
  } while (!m_nPrintCount.compare_exchange_weak(nCount, nNext, std::memory_order_relaxed));
  return nNext;
}

// The display text: a clock or counter prefix, then the text. The numbered form with a code is the
// one that has no blank after the TAB.
CString CDlgLogWindow::MakeDisplayText(const SYSTEMTIME& st, bool bCoded, const CString& strText) {
  if (m_bPrefixTimeStamp) {
    return platform::Format(L"[%02d:%02d:%02d.%03d]:\t %s", st.wHour, st.wMinute, st.wSecond,
                            st.wMilliseconds, strText.c_str());
  }
  return platform::Format(bCoded ? L"[%06d]:\t%s" : L"[%06d]:\t %s", NextPrintCount(),
                          strText.c_str());
}

int CDlgLogWindow::PrintMessage(const CString& strMessage) {
  const SYSTEMTIME st = platform::GetLocalTime();
  const CString& strLogMsg = strMessage;
  ShowDisplayText(MakeDisplayText(st, false, strLogMsg));
  m_LogEngine.Log(LOGLEVEL_DEBUG, L"%s", strLogMsg.c_str());
  return static_cast<int>(strLogMsg.size());
}

int CDlgLogWindow::PrintCodedMessage(int nCode, const CString& strMessage) {
  const SYSTEMTIME st = platform::GetLocalTime();
  const CString strLogMsg = platform::Format(L"[%s] %s", GetErrorDescription(nCode).c_str(),
                                             strMessage.c_str());
  CString strLogMsg2 = MakeDisplayText(st, true, strLogMsg);
  if (strLogMsg2.empty() || strLogMsg2.back() != L'\n') strLogMsg2 += L'\n';
  ShowDisplayText(std::move(strLogMsg2));
  m_LogEngine.Log(LOGLEVEL_DEBUG, L"%s", strLogMsg.c_str());
  return static_cast<int>(strLogMsg.size());
}

void CDlgLogWindow::ShowDisplayText(CString strDisplay) {
  // Before the dialog has started, and after it is gone, there is no pane to show the line.
  if (!m_bWindowReady.load(std::memory_order_acquire)) return;
  std::size_t nQueued;
  {
    std::lock_guard lock(m_mtxDisplay);
    m_queueDisplay.push_back(std::move(strDisplay));
    nQueued = m_queueDisplay.size();
  }
  // One wake message per batch: the window's thread shows every text queued by then. A long
  // batch asks again, since its wake is lost when the window goes before handling it.
  if (nQueued != 1 && nQueued % DISPLAY_REWAKE_COUNT != 0) return;
  if (!PostMessage(WM_SHOWQUEUEDLINES)) {
    // No window any more: nothing will show these texts, so they are freed now rather than
    // piling up for the rest of the object's life.
    std::lock_guard lock(m_mtxDisplay);
    m_queueDisplay.clear();
  }
}

LRESULT CDlgLogWindow::OnShowQueuedLines(WPARAM, LPARAM) {
  // However fast hosts print, the window's thread shows texts for one short slice at a time and
  // then lets its other events (painting, input, timers) through before it goes on.
  const auto sliceEnd = std::chrono::steady_clock::now() + DISPLAY_SLICE_TIME;
  std::vector<CString> vecBatch;
  vecBatch.reserve(DISPLAY_BATCH_TEXTS);
  for (std::size_t nShown = 0; nShown < DISPLAY_SLICE_TEXTS;) {
    {
      std::lock_guard lock(m_mtxDisplay);
      while (!m_queueDisplay.empty() && vecBatch.size() < DISPLAY_BATCH_TEXTS) {
        vecBatch.push_back(std::move(m_queueDisplay.front()));
        m_queueDisplay.pop_front();
      }
    }
    if (vecBatch.empty()) return 0;
    for (CString& strText : vecBatch) m_ctrlHistory.AppendText(std::move(strText));
    nShown += vecBatch.size();
    vecBatch.clear();
    if (std::chrono::steady_clock::now() >= sliceEnd) break;
  }
  // Texts that remain get a wake of their own; one that a Printf posted meanwhile only finds the
  // queue shorter.
  bool bRemaining;
  {
    std::lock_guard lock(m_mtxDisplay);
    bRemaining = !m_queueDisplay.empty();
  }
  if (bRemaining) PostMessage(WM_SHOWQUEUEDLINES);
  return 0;
}

LRESULT CDlgLogWindow::OnUpdateCtrlData(WPARAM wParam, LPARAM /*lParam*/) {
  if (wParam == 0) return 0;
  CString* pText = reinterpret_cast<CString*>(wParam);
  m_ctrlHistory.AppendText(*pText);
  delete pText;
  return 0;
}

CString CDlgLogWindow::GetErrorDescription(int nCode) {
  if (nCode == 0) return L"Info: No Error";
  CString strDescription = platform::Format(L"(Error No = %02d, Reason = ", nCode);
  for (const CodeText& entry : kCodeTexts) {
    if (entry.nCode == nCode) return strDescription + entry.szText;
  }
  return strDescription + L"Unknown error)";
}
