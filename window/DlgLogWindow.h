// CDlgLogWindow: the log window a host creates, one per log. It shows every printed message as a
// numbered or time-stamped line in a "Log Window" dialog that hides itself a few seconds after it
// is shown, and hands each message to its log engine, which writes it to a dated log file.
//
// The window belongs to the thread that constructs it and calls SetLogPath; that thread must
// dispatch window messages. Printf may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "engine/LogEngine.h"
#include "platform/Export.h"
#include "platform/FmtBridge.h"
#include "platform/PrintfCheck.h"
#include "platform/Types.h"
#include "platform/ui/Dialog.h"
#include "window/HistoryRichEdit.h"
#include "window/LogWindowIds.h"
#include "window/LogWindowText.h"

class QUORINLOG_API CDlgLogWindow : public CDialog {
  DECLARE_DYNAMIC(CDlgLogWindow)

 public:
  CDlgLogWindow(CString strProgramName, CWnd* pParent);
  // On the window's thread. Destroyed on another thread, which is outside that contract, it still
  // leaves its widget and timers to the window's thread and does not wait for that thread's next
  // turn, so the window's thread may be waiting for the destroying one; but not from inside a
  // handler of this window, which the destruction waits for.
  ~CDlgLogWindow() override;

  // With a Qt widget of the host's for parent, a QMainWindow say: as SetParentWidget(pParent).
  template <typename Widget>
    requires std::is_convertible_v<Widget*, QWidget*>
  CDlgLogWindow(CString strProgramName, Widget* pParent)
      : CDlgLogWindow(strProgramName, static_cast<CWnd*>(nullptr)) {
    SetParentWidget(pParent);
  }
  // Makes the window that SetLogPath creates a tool window of pParent's window: kept above it, out
  // of the task bar, hidden when that window is hidden or minimized, and never counted by Qt's
  // quit on the last window closed. pParent is the host's, on the window's thread, and neither
  // owns the other: either may be destroyed first. Null: a window of its own. False, changing
  // nothing, once SetLogPath has created the window. window/LogWindowQt.h hands out the window's
  // widget for a host's dock or layout.
  bool SetParentWidget(QWidget* pParent) { return SetParentWidgetHandle(pParent); }

  // Settles the log directory and the configuration directory. A log directory that does not exist
  // is not created: "Log/" beside the module of GetDLLInstance takes its place and is created with
  // its parents, or, where that cannot be used (a library installed where the user may not write),
  // the executable's directory in the user's state directory as GetDefaultLogDir chooses it. A
  // configuration directory that does not exist gives way to "../../Config/" beside that module,
  // which is never created. The engine's log file goes to the directory that the settings' "Log
  // Directory" names (made with its parents; a relative one is taken against the configuration
  // directory), with the prefix that "Log File Prefix" gives; without them, or where they cannot
  // be used (told once on standard error), "Vantrelle" in the default log directory
  // (GetDefaultLogDir: beside the executable, or in the user's state directory), whatever is
  // passed here; the log directory only names it in the banner. Then creates, starts and shows
  // the window, which hides itself after "Auto Conceal Time". Once per window: a second call while
  // the window exists changes nothing.
  void SetLogPath(CString strLogDir, CString strConfigDir);
  // Creates every missing level of the path.
  void CreateDir(CString strPath);
  // Writes the five-line banner into the pane and the log, and re-reads the display mode.
  void Initialize(CString strLogFilePath);
  // Hides the window after nMilliSec (at most 5000) from now; every call restarts the countdown.
  void HideAfterMilliSec(int nMilliSec);
  // The pane's line limit, at least 1000; always true.
  bool SetDisplayLogLineCnt(int nLineCnt);
  void SetDLLInstance(HINSTANCE hInstance);
  HINSTANCE GetDLLInstance();

  // Qt's messages (qDebug, qInfo, qWarning, qCritical, qFatal and their category forms) go to this
  // window from then on, as Printf texts do, with their category in front ("[app.net] text")
  // unless it is "default", at the levels DEBUG, INFO, WARNING, ERROR (critical and fatal); a
  // fatal one, and while QT_FATAL_WARNINGS or QT_FATAL_CRITICALS may make one fatal every warning
  // or critical, is on disk before the previous handler or Qt ends the process. Qt's category
  // rules filter before. The handler that was installed before is still called unless
  // bCallPrevious is false. A message raised while the bridge handles one on the same thread goes
  // to the previous handler alone; one nested deeper is dropped. Handlers that the host installs
  // above this one may come and go in any order: each handler gets every message once. Another
  // window that routes takes over; routing stops when the window messages go to is destroyed or
  // stops it. Any thread.
  void RouteQtMessages(bool bCallPrevious = true);
  // Gives Qt back the handler it had before, when messages go to this window; then returns once no
  // other thread's handler still uses the window. Otherwise does nothing. When a handler that the
  // host installed above this one stays, this one stays below it, handing messages on, and the
  // shared library is no longer unloaded by dlclose: the host's handler still calls its code. Any
  // thread.
  void StopRoutingQtMessages();
  // Opens the engine's log file in the text editor.
  void ShowLogFile();
  // The full path of the engine's log file (see CLogEngine::GetLogFilePath), empty while it has
  // none open: before SetLogPath has started the window, or when no file could be opened. Any
  // thread.
  CString GetLogFilePath() const;
  // Deletes the oldest log files of the engine's prefix in the engine's directory, those that
  // SetLogPath gave its file (the settings' ones where they were used), on a thread of its own, as
  // CLogEngine::StartPurge does with nCount; the file open is never deleted. Before SetLogPath has
  // started the window, which settles them, it does nothing. Any thread.
  void PurgeLogFiles(int nCount);

  // Print a message: formatted (Windows wide conventions, %s takes a wide text), with a code whose
  // description goes in front of it, or a text as it stands ("%%" shows as "%"; no argument is
  // ever read for any other conversion). Each returns the length of the text handed to the log.
  int Printf(const wchar_t* szFormat, ...);
  int Printf(int nCode, const wchar_t* szFormat, ...);
  int Printf(CString strText);

  // The engine's drop count, flush and crash flush (see CLogEngine): messages refused for want of
  // a free record; a bounded wait until what was printed before is in the log file, false when the
  // time ran out, on the writer thread, or while there is no log file (before SetLogPath has
  // started the window, or when the file could not be opened); and, while on, a last write of the
  // log at a fatal signal before the signal goes on to the handler installed before or to the
  // default action. What is printed before SetLogPath is kept (as far as the pool's records
  // reach) and written once the window starts, ahead of the banner, in the order printed.
  std::uint64_t GetDroppedCount() const;
  bool Flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool SetCrashFlush(bool bOn);
  // The same for UTF-8 text, each shown and logged exactly as the wide form would show and log the
  // same text. The formats follow C's printf conventions (%s takes a UTF-8 text, %ls a wide one;
  // see platform/NarrowFormat.h), and -Wformat checks their calls; the text form treats "%%" as
  // the wide one does. A byte outside a well-formed UTF-8 sequence shows as one U+FFFD.
  int Printf(const char* szFormat, ...) QUORINLOG_PRINTF(2, 3);
  int Printf(int nCode, const char* szFormat, ...) QUORINLOG_PRINTF(3, 4);
  int Printf(std::string_view strText);
  // Formatted with {fmt}'s "{}" placeholders: a call whose argument does not suit its placeholder
  // fails to compile. A format made at run time goes in fmt::runtime(). Otherwise as
  // Printf(const char*, ...).
  template <typename... Args>
  int Print(fmt::format_string<Args...> strFormat, Args&&... args) {
    const auto argStore = fmt::make_format_args(args...);
    const platform::FmtCall call{strFormat, argStore};
    return PrintUtf8(&platform::WriteFmtCall, &call);
  }

  // Leveled printing, for messages that are more than debug output. As Printf, except that the
  // message is logged (and sent to syslog) at nLevel, a LOGLEVEL_ value that the level mask
  // filters as any engine message's, rather than at LOGLEVEL_DEBUG, and that a text without a
  // line end of its own gets one: each call is one line. The pane shows every message, whatever
  // its level. The formats follow the wide conventions, C's (UTF-8), or {fmt}'s.
  int Log(UINT nLevel, const wchar_t* szFormat, ...);
  int Log(UINT nLevel, const char* szFormat, ...) QUORINLOG_PRINTF(3, 4);
  template <typename... Args>
  int Print(UINT nLevel, fmt::format_string<Args...> strFormat, Args&&... args) {
    const auto argStore = fmt::make_format_args(args...);
    const platform::FmtCall call{strFormat, argStore};
    return PrintUtf8At(nLevel, &platform::WriteFmtCall, &call);
  }

  // A text object (a QString, QStringView, QByteArray or QLatin1String through
  // window/LogWindowQt.h; any class that converts itself to a C string, read as UTF-8) printed as
  // it stands: nothing in it is a conversion, "%%" included. Each ends its line, as Log does;
  // Printf logs at LOGLEVEL_DEBUG as the other Printf forms do, Log at nLevel. A NUL and each
  // unit that belongs to no well-formed character show as one U+FFFD, and the rest of the text
  // stays. At most kMaxFormattedUnits units (platform/WideFormat.h) of the text are taken, never
  // part of a character.
  template <quorinlog::PrintableText Text>
  int Printf(const Text& text) {
    return PrintText(LOGLEVEL_DEBUG, quorinlog::TextTraits<Text>::View(text));
  }
  template <quorinlog::PrintableText Text>
  int Log(UINT nLevel, const Text& text) {
    return PrintText(nLevel, quorinlog::TextTraits<Text>::View(text));
  }

 protected:
  CString GetErrorDescription(int nCode);
  // A display text posted as a heap CString in WPARAM (0: none), shown as printed texts are; frees
  // it. Always 0.
  LRESULT OnUpdateCtrlData(WPARAM wParam, LPARAM lParam);
  // Brings the pane's widget up to date with the display texts printed so far, one bounded edit
  // at a time: a long backlog asks for another turn rather than holding up the window's events,
  // and while texts keep coming the edits are spaced out.
  LRESULT OnShowQueuedLines(WPARAM wParam, LPARAM lParam);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnSize(UINT nType, int cx, int cy);
  void OnTimer(UINT_PTR nIDEvent);
  BOOL OnEraseBkgnd(CDC* pDC);

  DECLARE_MESSAGE_MAP()

 private:
  friend class CDlgLogWindowTestAccess;

  // SetParentWidget's QWidget*: the library's interface carries no Qt type.
  bool SetParentWidgetHandle(void* pParent);

  int PrintMessage(const CString& strMessage);
  int PrintCodedMessage(int nCode, const CString& strMessage);
  // Prints the text that pfnWrite writes, for Print: the one function that its template calls, so
  // that the library's interface carries no {fmt} type.
  int PrintUtf8(platform::Utf8Writer pfnWrite, const void* pContext);
  // The same for the leveled Print, and the one function of the text objects' templates.
  int PrintUtf8At(UINT nLevel, platform::Utf8Writer pfnWrite, const void* pContext);
  int PrintText(UINT nLevel, quorinlog::TextView text);
  int NextPrintCount();
  CString MakeDisplayPrefix(const SYSTEMTIME& st, bool bCoded);
  // Queues strPrefix and strText for the pane; bEndLine: with a line end after the text if it has
  // none of its own.
  void ShowDisplayText(const CString& strPrefix, const CString& strText, bool bEndLine);
  int ReadSetting(const wchar_t* szKey, int nDefault) const;
  // Switches the engine's syslog output on when the settings name a target; a target or facility
  // that is not valid leaves it off and is told on standard error.
  void OpenSyslogFromSettings();
  // Opens the engine's file with the prefix and in the directory that the settings give, or where
  // it went before them; a setting that cannot be used is told on standard error and left out.
  void OpenLogFileFromSettings();
  CString ModuleDirectory();

  CLogEngine m_LogEngine;
  HINSTANCE m_hDLLInstance = nullptr;  // null names the host executable
  CString m_strProgramName;
  CString m_strLogFolder;  // ends in the path separator once set
  CString m_strConfigDir;  // ends in the path separator once set
  CHistoryRichEdit m_ctrlHistory;
  std::atomic<bool> m_bPrefixTimeStamp{false};
  std::atomic<int> m_nPrintCount{0};
  CString m_strLogFilePath;
  std::atomic<bool> m_bLogFileOpen{false};  // the engine's file opened as the window started
  // The prefix and directory the engine's file was given, for the purge; none: the default
  // directory. Settled as the window starts, before m_bWindowReady, and never changed after.
  CString m_strEnginePrefix;
  std::optional<CString> m_strEngineDir;
  std::atomic<bool> m_bWindowReady{false};
  // When the window's thread last brought the pane's widget up to date, and whether a timer will
  // do it again.
  std::chrono::steady_clock::time_point m_tLastShow{};
  bool m_bShowTimerSet = false;  // the dialog has started; texts can be shown

  // Qt's messages, brought here by window/DlgLogWindowQtMessages.cpp.
  friend class CQtMessageRoute;
  // Shows strMessage as a Printf text, ending its line, and logs it at nLevel; with the code
  // location of the message when the caller has one, which the log file shows after the text and
  // the pane does not (see CLogEngine::LogWithSource). Returns the length of the text handed to
  // the log.
  int PrintLeveledMessage(UINT nLevel, CString strMessage, const char* szFile = nullptr,
                          int nLine = 0, const char* szFunction = nullptr);
};
