// A plug-in of a host application that uses the log window the ordinary way: it is linked against
// QuorinLog, so loading the plug-in loads the library and unloading it unloads the library too.
// The host reaches the plug-in through C functions alone, and links nothing of ours.
#include <string>

#include "window/DlgLogWindow.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

CString Widen(const char* szText) {
  const std::string strText(szText);
  return CString(strText.begin(), strText.end());  // test paths are ASCII
}

}  // namespace

// Creates and shows a log window with its logs and settings under szDir.
PLUGIN_EXPORT void* OpenLogWindow(const char* szDir) {
  auto* pWindow = new CDlgLogWindow(L"ModuleTest", nullptr);
  pWindow->SetLogPath(Widen(szDir) + L"/logs/", Widen(szDir) + L"/config/");
  return pWindow;
}

// Prints "cycle <nCycle> from <szFrom>" from the calling thread in the wide form, and again in the
// two UTF-8 forms, whose {fmt} template the plug-in compiles; returns the length that the wide
// Printf reported, or -1 when a UTF-8 form reported another. The narrow argument sends the wide
// text through printf, not only the plain-format path.
PLUGIN_EXPORT int PrintToLogWindow(void* pWindow, int nCycle, const char* szFrom) {
  auto* pLogWindow = static_cast<CDlgLogWindow*>(pWindow);
  const int nWide = pLogWindow->Printf(L"cycle %d from %hs", nCycle, szFrom);
  const int nNarrow = pLogWindow->Printf("cycle %d from %s", nCycle, szFrom);
  const int nTyped = pLogWindow->Print("cycle {} from {}", nCycle, szFrom);
  return nNarrow == nWide && nTyped == nWide ? nWide : -1;
}

// Qt's messages go to the window from now on.
PLUGIN_EXPORT void RouteQtMessagesToLogWindow(void* pWindow) {
  static_cast<CDlgLogWindow*>(pWindow)->RouteQtMessages();
}

// Crash flush on or off for the window's engine; 1 when that succeeded.
PLUGIN_EXPORT int SetLogWindowCrashFlush(void* pWindow, int bOn) {
  return static_cast<CDlgLogWindow*>(pWindow)->SetCrashFlush(bOn != 0) ? 1 : 0;
}

// Destroys the window, on the thread that opened it.
PLUGIN_EXPORT void CloseLogWindow(void* pWindow) { delete static_cast<CDlgLogWindow*>(pWindow); }
