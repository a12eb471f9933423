/*
 * Checks that message box text goes to an installed handler, and to standard error when there is
 * none.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

namespace {

CString g_strShown;

void Record(const CString& strText) { g_strShown = strText; }

TEST(MessageBox, ReplaceableHandlerReceivesTheText) {
  const auto pfnPrevious = platform::SetMessageBoxHandler(Record);
  platform::ShowMessageBox(L"Unable to create directory:\n/x");
  EXPECT_EQ(g_strShown, L"Unable to create directory:\n/x");
  // The setter returns the handler it replaces, so this call restores the earlier one and shows
  // that Record was installed.
  EXPECT_EQ(platform::SetMessageBoxHandler(pfnPrevious), &Record);
}

TEST(MessageBox, DefaultHandlerWritesOneLineToStandardError) {
  platform::SetMessageBoxHandler(nullptr);
  ::testing::internal::CaptureStderr();
  platform::ShowMessageBox(L"ThreadProcessLog thread timed-out");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ThreadProcessLog thread timed-out\n");
}

}  // namespace
