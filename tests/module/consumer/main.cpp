// Uses the log window from the installed shared library as a host does: creates a window with
// its directories under argv[1], prints, works the window through the base operations a host
// calls (visibility, showing again after a hide, placing, focus, repaint) and lets it hide itself
// by pumping its messages without a Qt event loop; then destroys it. It prints in the wide form and
// in the two UTF-8 forms, whose lines ConsumerTest.cmake looks for in the log file. Prints "printed
// N" with the length that the wide Printf reported and the version the headers carry; exits
// non-zero on any mismatch.
#include <chrono>
#include <cstdio>
#include <thread>

#include "QuorinLogVersion.h"
#include "platform/ui/MessagePump.h"
#include "window/DlgLogWindow.h"

CString WidePath(const char* szPath);  // WidePathCore.cpp or WidePathPlain.cpp

namespace {

int g_nFailures = 0;

void Check(bool bHolds, const char* szWhat) {
  if (bHolds) return;
  std::printf("failed: %s\n", szWhat);
  ++g_nFailures;
}

// Pumps until the window is hidden, for at most ten seconds.
bool PumpUntilHidden(CDlgLogWindow& window) {
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (window.IsWindowVisible()) {
    if (std::chrono::steady_clock::now() > tEnd) return false;
    platform::ui::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const CString strDir = WidePath(argv[1]);
  auto* pWindow = new CDlgLogWindow(L"Consumer", nullptr);
  pWindow->SetLogPath(strDir + L"/logs/", strDir + L"/config/");
  const int nLength = pWindow->Printf(L"consumer %d", 42);
  // UTF-8 text: "narrow Grüße 7" and "typed 東京 8", lengths in characters.
  const int nNarrow = pWindow->Printf("narrow %s %d\n", "Gr\xc3\xbc\xc3\x9f" "e", 7);
  const int nTyped = pWindow->Print("typed {} {}\n", "\xe6\x9d\xb1\xe4\xba\xac", 8);
  Check(nNarrow == 15, "the narrow Printf's length");
  Check(nTyped == 11, "Print's length");

  Check(pWindow->GetSafeHwnd() == pWindow, "GetSafeHwnd names the window");
  Check(pWindow->IsWindowThread(), "the creating thread owns the window");
  Check(pWindow->IsKindOf(&CDlgLogWindow::classCDlgLogWindow), "IsKindOf");
  Check(pWindow->IsWindowVisible(), "visible after SetLogPath");

  pWindow->ShowWindow(SW_HIDE);
  Check(!pWindow->IsWindowVisible(), "hidden by ShowWindow(SW_HIDE)");
  pWindow->ShowWindow(SW_SHOW);
  Check(pWindow->IsWindowVisible(), "shown again by ShowWindow(SW_SHOW)");

  pWindow->MoveWindow(10, 20, 400, 300);
  CRect rcClient;
  pWindow->GetClientRect(rcClient);
  Check(rcClient.Width() > 0 && rcClient.Height() > 0, "GetClientRect after MoveWindow");
  const CRect rcPlace(30, 40, 530, 440);
  pWindow->MoveWindow(rcPlace);
  pWindow->SetFocus();
  pWindow->Invalidate();
  pWindow->RedrawWindow();

  // The hide timer runs only while the host pumps.
  pWindow->HideAfterMilliSec(50);
  Check(PumpUntilHidden(*pWindow), "hidden by its timer while the host pumps");

  delete pWindow;
  std::printf("printed %d\nversion %s\n", nLength, QUORINLOG_VERSION_STRING);
  Check(nLength == 11, "Printf's length");
  return g_nFailures == 0 ? 0 : 1;
}
