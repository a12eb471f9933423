// A test-only view into the log window's directories, display state and engine.
#pragma once

#include "tests/engine/LogEngineTestAccess.h"
#include "window/DlgLogWindow.h"

// Keeps no state of its own: every function takes the window it looks into. The getters that
// return references, and Pane(), hand out the window's own members, so the result shows later
// changes and must not outlive the window; copy a CString to compare it with a later value.
class CDlgLogWindowTestAccess {
 public:
  static const CString& ProgramName(const CDlgLogWindow& wnd) { return wnd.m_strProgramName; }
  static const CString& LogFolder(const CDlgLogWindow& wnd) { return wnd.m_strLogFolder; }
  static const CString& ConfigDir(const CDlgLogWindow& wnd) { return wnd.m_strConfigDir; }
  static const CString& LogFilePath(const CDlgLogWindow& wnd) { return wnd.m_strLogFilePath; }
  static bool PrefixTimeStamp(const CDlgLogWindow& wnd) { return wnd.m_bPrefixTimeStamp; }
  static int PrintCount(const CDlgLogWindow& wnd) { return wnd.m_nPrintCount; }
  static void SetPrintCount(CDlgLogWindow& wnd, int nCount) { wnd.m_nPrintCount = nCount; }
  static UINT LevelMask(const CDlgLogWindow& wnd) { return wnd.m_LogEngine.m_nLevelMask; }
  static CHistoryRichEdit& Pane(CDlgLogWindow& wnd) { return wnd.m_ctrlHistory; }
  static CString ErrorDescription(CDlgLogWindow& wnd, int nCode) {
    return wnd.GetErrorDescription(nCode);
  }
  // The file the window's engine writes, or empty text when it has none open.
  static CString EngineFilePath(CDlgLogWindow& wnd) {
    // A descriptor below zero means no open file, so the path is asked for only when there is one.
    // The result is a value, not a reference, because the empty text is made here.
    if (CLogEngineTestAccess::FileDescriptor(wnd.m_LogEngine) < 0) return CString();
    return CLogEngineTestAccess::FileLogPath(wnd.m_LogEngine);
  }
  static bool PurgeRunning(CDlgLogWindow& wnd) {
    return CLogEngineTestAccess::PurgeRunning(wnd.m_LogEngine);
  }
};
