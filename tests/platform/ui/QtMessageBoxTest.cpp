#include <thread>

#include "platform/MessageBox.h"
#include "platform/ui/QtMessageBox.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using QtMessageBoxTest = uitest::UiTest;

TEST_F(QtMessageBoxTest, IsInstalledWithTheApplication) {
  const auto pfnCurrent = platform::SetMessageBoxHandler(nullptr);
  platform::SetMessageBoxHandler(pfnCurrent);
  EXPECT_EQ(pfnCurrent, &platform::ui::ShowMessageBoxOverQt);
}

// A modal box here would wait for a person for ever; the test's time limit would catch it.
TEST_F(QtMessageBoxTest, OnTheOffscreenPlatformWritesTheLineFromAnyThreadWithoutWaiting) {
  ::testing::internal::CaptureStderr();
  platform::ui::ShowMessageBoxOverQt(L"Unable to create directory: /x");
  std::jthread([] { platform::ui::ShowMessageBoxOverQt(L"ThreadProcessLog thread timed-out"); })
      .join();
  platform::ui::PumpMessages();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Unable to create directory: /x\nThreadProcessLog thread timed-out\n");
}

}  // namespace
