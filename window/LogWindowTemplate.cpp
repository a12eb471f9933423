/*
 * Keeps the dialog's layout in compile-time tables and registers it with the platform once per
 * process.
 */
#include "window/LogWindowTemplate.h"

#include <mutex>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Styles.h"
#include "window/LogWindowIds.h"

namespace {

constexpr DialogItemTemplate kLogWindowItems[] = {
    {IDC_LOG_HISTORY, L"RichEdit20W", L"", 0, 0, 431, 316,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_AUTOHSCROLL |
         ES_MULTILINE,
     0},
};

// 432 by 318 leaves the 431 by 316 pane one unit spare across and two down.
constexpr DialogTemplate kLogWindowTemplate = {
    IDD_LOG_WINDOW, 0, 0, 432, 318,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
        DS_SETFONT,
    0, L"Log Window", 8, 400, false, 129 /* Hangul */, L"Fixedsys", kLogWindowItems};

}  // namespace

void RegisterLogWindowTemplate() {
  static std::once_flag once;
  // Concurrent callers wait until the registration is done; if it throws, the next call tries
  // again.
  std::call_once(once, [] { platform::ui::RegisterDialogTemplate(kLogWindowTemplate); });
}
