// A plug-in of a host application that uses the log window the ordinary way: it is linked against
// QuorinLog, so loading the plug-in loads the library and unloading it unloads the library too.
// The host reaches the plug-in through one C function alone, and links nothing of ours.
#include <string>

#include "window/DlgLogWindow.h"

namespace {

CString Widen(const char* szText) {
  const std::string strText(szText);
  return CString(strText.begin(), strText.end());  // test paths are ASCII
}

}  // namespace

// Creates a log window with its logs and settings under szDir, prints "cycle <nCycle>" and
// destroys the window. Returns the length that Printf reported.
extern "C" __attribute__((visibility("default"))) int RunLogWindowCycle(const char* szDir,
                                                                        int nCycle) {
  auto* pWindow = new CDlgLogWindow(L"ModuleTest", nullptr);
  pWindow->SetLogPath(Widen(szDir) + L"/logs/", Widen(szDir) + L"/config/");
  const int nLength = pWindow->Printf(L"cycle %d", nCycle);
  delete pWindow;
  return nLength;
}
