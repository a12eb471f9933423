// The engine's drop count, flush and crash flush as the log window passes them on.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/FileSystem.h"
#include "tests/window/LogWindowFixture.h"

namespace {

using logwindowtest::Access;
using logwindowtest::LogWindowTest;

TEST_F(LogWindowTest, FlushPutsWhatWasPrintedInTheLogFile) {
  Open();
  for (int i = 0; i < 200; ++i) Window().Printf(L"flushed %d\n", i);
  ASSERT_TRUE(Window().Flush());
  const std::string strContent =
      ReadWholeFile(platform::ToFileSystemPath(Access::EngineFilePath(Window())));
  EXPECT_NE(strContent.find("flushed 0\r\n"), std::string::npos);
  EXPECT_NE(strContent.find("flushed 199\r\n"), std::string::npos);
  EXPECT_EQ(Window().GetDroppedCount(), 0u);
}

// A host that prints during its start-up, before SetLogPath: nothing is on the disk yet, and
// Flush says so; once the window starts, the lines open the log file, in the order printed,
// ahead of the banner.
TEST_F(LogWindowTest, LinesPrintedBeforeTheWindowStartsOpenTheLogFile) {
  for (int i = 0; i < 3; ++i) Window().Printf(L"early %d\n", i);
  Window().Printf("early narrow\n");
  EXPECT_FALSE(Window().Flush());
  Open();
  ASSERT_TRUE(Window().Flush());
  const std::string strContent =
      ReadWholeFile(platform::ToFileSystemPath(Access::EngineFilePath(Window())));
  std::size_t nAt = 0;
  for (const char* szText : {"early 0\r\n", "early 1\r\n", "early 2\r\n", "early narrow\r\n",
                             "*******\r\n"}) {
    const std::size_t nFound = strContent.find(szText, nAt);
    ASSERT_NE(nFound, std::string::npos) << szText << " missing or out of order in\n" << strContent;
    nAt = nFound;
  }
}

// Switched off, the handlers that were there before are back.
TEST_F(LogWindowTest, CrashFlushSwitchedOffLeavesTheHandlersAsTheyWere) {
  Open();
  struct sigaction before {}, during{}, after{};
  ::sigaction(SIGABRT, nullptr, &before);
  ASSERT_TRUE(Window().SetCrashFlush(true));
  ::sigaction(SIGABRT, nullptr, &during);
  EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
  EXPECT_TRUE(Window().SetCrashFlush(false));
  ::sigaction(SIGABRT, nullptr, &after);
  EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

}  // namespace
