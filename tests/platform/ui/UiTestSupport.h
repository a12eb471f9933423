// Shared pieces of the window-layer tests: a dialog template with one rich-edit control shaped
// like the log window's, and a pump that waits for a condition with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/ui/Application.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Styles.h"

namespace uitest {

inline constexpr UINT IDD_TEST_DIALOG = 4000;
inline constexpr UINT IDC_TEST_PANE = 4001;
inline constexpr UINT IDC_TEST_OTHER = 4002;

inline constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT;
inline constexpr DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                                    WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE;

inline constexpr DialogItemTemplate kPaneItems[] = {
    {IDC_TEST_PANE, L"RichEdit20W", L"", 0, 0, 431, 316, kPaneStyle, 0}};

// A second control beside the pane, for the focus to come from.
inline constexpr DialogItemTemplate kPaneAndOtherItems[] = {
    {IDC_TEST_PANE, L"RichEdit20W", L"", 0, 0, 200, 316, kPaneStyle, 0},
    {IDC_TEST_OTHER, L"RichEdit20W", L"", 220, 0, 200, 316, kPaneStyle, 0}};

inline constexpr DialogTemplate kPaneDialog = {
    IDD_TEST_DIALOG, 0, 0, 432, 318, kDialogStyle, 0, L"Log Window", 8, 400, false, 129,
    L"Fixedsys", kPaneItems};

inline constexpr DialogTemplate kPaneAndOtherDialog = {
    IDD_TEST_DIALOG, 0, 0, 432, 318, kDialogStyle, 0, L"Log Window", 8, 400, false, 129,
    L"Fixedsys", kPaneAndOtherItems};

inline constexpr DialogTemplate kEmptyDialog = {
    IDD_TEST_DIALOG, 0, 0, 100, 50, kDialogStyle, 0, L"Empty", 8, 400, false, 0, L"Fixedsys", {}};

inline constexpr std::chrono::seconds kDeadline{20};

// Pumps the window thread until fnDone holds; false when the deadline passed first.
inline bool WaitFor(const std::function<bool()>& fnDone) {
  return platform::ui::PumpMessagesUntil(fnDone, kDeadline);
}

// Every window test needs the application the layer provides.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::ui::EnsureApplication()); }
};

}  // namespace uitest
