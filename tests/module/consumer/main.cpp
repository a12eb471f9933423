// Uses the log window from the installed shared library: creates a window with its directories
// under argv[1], prints, and destroys it. Prints the length that Printf reported; exits non-zero
// when it is not the length of the printed text.
#include <cstdio>

#include "window/DlgLogWindow.h"

CString WidePath(const char* szPath);  // WidePathCore.cpp or WidePathPlain.cpp

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const CString strDir = WidePath(argv[1]);
  auto* pWindow = new CDlgLogWindow(L"Consumer", nullptr);
  pWindow->SetLogPath(strDir + L"/logs/", strDir + L"/config/");
  const int nLength = pWindow->Printf(L"consumer %d", 42);
  delete pWindow;
  std::printf("printed %d\n", nLength);
  return nLength == 11 ? 0 : 1;
}
