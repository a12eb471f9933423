// Printing: each message becomes a log text for the engine and a display line for the pane, which
// the window's thread brings to the screen.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <memory>
#include <string_view>

#include "platform/LocalTime.h"
#include "platform/Text.h"
#include "platform/Utf8Message.h"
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
// While texts keep coming the pane's widget is brought up to date at most once in this time: a
// flood of texts then costs the window's thread a few edits a second, not all of its time, and
// the thread stays quick to answer its other events. A text after a quiet spell shows at once.
constexpr auto SHOW_INTERVAL = std::chrono::milliseconds(30);

CString FormatMessageV(const wchar_t* szFormat, va_list args) {
  CString strMessage;
  platform::FormatV(strMessage, szFormat, args);
  return strMessage;
}

// A UTF-8 text capped as the formatted UTF-8 forms are: its first whole characters up to the
// limit.
std::string_view CappedUtf8(std::string_view strText) {
  if (strText.size() <= platform::kMaxFormattedUnits) return strText;
  return strText.substr(0, platform::WholeUtf8Length(strText.substr(0, platform::kMaxFormattedUnits)));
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

int CDlgLogWindow::Printf(const char* szFormat, ...) {
  platform::Utf8Message message;
  va_list args;
  va_start(args, szFormat);
  message.FormatV(szFormat, args);
  va_end(args);
  return PrintMessage(message.Wide());
}

int CDlgLogWindow::Printf(int nCode, const char* szFormat, ...) {
  platform::Utf8Message message;
  va_list args;
  va_start(args, szFormat);
  message.FormatV(szFormat, args);
  va_end(args);
  return PrintCodedMessage(nCode, message.Wide());
}

int CDlgLogWindow::Printf(std::string_view strText) {
  return PrintMessage(platform::Replace(platform::MessageFromUtf8(CappedUtf8(strText)), L"%%", L"%"));
}

int CDlgLogWindow::PrintUtf8(platform::Utf8Writer pfnWrite, const void* pContext) {
  platform::Utf8Message message;
  message.Write(pfnWrite, pContext);
  return PrintMessage(message.Wide());
}

int CDlgLogWindow::Log(UINT nLevel, const wchar_t* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  const CString strMessage = FormatMessageV(szFormat, args);
  va_end(args);
  return PrintLeveledMessage(nLevel, strMessage);
}

int CDlgLogWindow::Log(UINT nLevel, const char* szFormat, ...) {
  platform::Utf8Message message;
  va_list args;
  va_start(args, szFormat);
  message.FormatV(szFormat, args);
  va_end(args);
  return PrintLeveledMessage(nLevel, message.Wide());
}

int CDlgLogWindow::PrintUtf8At(UINT nLevel, platform::Utf8Writer pfnWrite, const void* pContext) {
  platform::Utf8Message message;
  message.Write(pfnWrite, pContext);
  return PrintLeveledMessage(nLevel, message.Wide());
}

int CDlgLogWindow::PrintText(UINT nLevel, quorinlog::TextView text) {
  // Capped as the formatted texts are, never inside a character.
  const std::size_t nUnits = std::min(text.nUnits, platform::kMaxFormattedUnits);
  CString strMessage;
  switch (text.encoding) {
    case quorinlog::TextView::Encoding::kUtf8: {
      platform::AppendMessageFromUtf8(
          strMessage, CappedUtf8(std::string_view(static_cast<const char*>(text.pData), text.nUnits)));
      break;
    }
    case quorinlog::TextView::Encoding::kUtf16: {
      std::u16string_view utf16(static_cast<const char16_t*>(text.pData), nUnits);
      // A pair that the cap would split goes whole or not at all.
      if (nUnits < text.nUnits && !utf16.empty() && utf16.back() >= 0xD800 &&
          utf16.back() <= 0xDBFF) {
        utf16.remove_suffix(1);
      }
      platform::AppendMessageFromUtf16(strMessage, utf16);
      break;
    }
    case quorinlog::TextView::Encoding::kLatin1:
      platform::AppendMessageFromLatin1(
          strMessage, std::string_view(static_cast<const char*>(text.pData), nUnits));
      break;
  }
  return PrintLeveledMessage(nLevel, std::move(strMessage));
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

// The display text is a clock or counter prefix, then the text. The numbered form with a code is
// the one that has no blank after the TAB.
CString CDlgLogWindow::MakeDisplayPrefix(const SYSTEMTIME& st, bool bCoded) {
  if (m_bPrefixTimeStamp) {
    return platform::Format(L"[%02d:%02d:%02d.%03d]:\t ", st.wHour, st.wMinute, st.wSecond,
                            st.wMilliseconds);
  }
  return platform::Format(bCoded ? L"[%06d]:\t" : L"[%06d]:\t ", NextPrintCount());
}

int CDlgLogWindow::PrintMessage(const CString& strMessage) {
  const SYSTEMTIME st = platform::GetLocalTime();
  const CString& strLogMsg = strMessage;
  ShowDisplayText(MakeDisplayPrefix(st, false), strLogMsg, false);
  m_LogEngine.Log(LOGLEVEL_DEBUG, L"%s", strLogMsg.c_str());
  return static_cast<int>(strLogMsg.size());
}

int CDlgLogWindow::PrintCodedMessage(int nCode, const CString& strMessage) {
  const SYSTEMTIME st = platform::GetLocalTime();
  const CString strLogMsg = platform::Format(L"[%s] %s", GetErrorDescription(nCode).c_str(),
                                             strMessage.c_str());
  // This form always ends its line.
  ShowDisplayText(MakeDisplayPrefix(st, true), strLogMsg, true);
  m_LogEngine.Log(LOGLEVEL_DEBUG, L"%s", strLogMsg.c_str());
  return static_cast<int>(strLogMsg.size());
}

void CDlgLogWindow::ShowDisplayText(const CString& strPrefix, const CString& strText,
                                    bool bEndLine) {
  // Before the dialog has started, and after it is gone, there is no pane to show the line.
  if (!m_bWindowReady.load(std::memory_order_acquire)) return;
  // Like the engine's "%s", the display ends the text at a NUL.
  const std::wstring_view text(strText.c_str());
  const wchar_t* szSuffix = bEndLine && !text.ends_with(L'\n') ? L"\n" : L"";
  // The pane takes the text into its lines at once, so nothing piles up however far the window's
  // thread falls behind; one wake message brings the widget up to date with all of them. It
  // copies no more of a long line than it shows, while the engine logs the whole text.
  if (!m_ctrlHistory.QueueText(strPrefix, text, szSuffix)) return;
  // No window any more: nothing will show these texts.
  if (!PostMessage(WM_SHOWQUEUEDLINES)) m_ctrlHistory.DiscardQueuedText();
}

LRESULT CDlgLogWindow::OnShowQueuedLines(WPARAM, LPARAM) {
  const auto now = std::chrono::steady_clock::now();
  if (now - m_tLastShow < SHOW_INTERVAL) {
    if (!m_bShowTimerSet) {
      const auto wait =
          std::chrono::ceil<std::chrono::milliseconds>(m_tLastShow + SHOW_INTERVAL - now);
      m_bShowTimerSet = SetTimer(SHOW_TIMER_ID, static_cast<UINT>(wait.count())) != 0;
    }
    return 0;
  }
  m_tLastShow = now;
  // One bounded edit of the widget per turn of the event loop, so that painting, input and timers
  // go on however fast hosts print.
  if (m_ctrlHistory.ShowQueuedText()) PostMessage(WM_SHOWQUEUEDLINES);
  return 0;
}

LRESULT CDlgLogWindow::OnUpdateCtrlData(WPARAM wParam, LPARAM /*lParam*/) {
  if (wParam == 0) return 0;
  const std::unique_ptr<CString> pText(reinterpret_cast<CString*>(wParam));
  // Shown as printed texts are, in bounded edits: a text of many long lines would take one turn
  // of the window's thread too long if it went into the widget at once.
  if (m_ctrlHistory.QueueText(*pText)) PostMessage(WM_SHOWQUEUEDLINES);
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
