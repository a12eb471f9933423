// The log window switches its engine's syslog output on from its settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/CaseName.h"
#include "tests/support/Rsyslogd.h"
#include "tests/window/LogWindowFixture.h"

namespace {

using logwindowtest::LogWindowTest;

// rsyslog's line: PRI|APP-NAME|PROCID|TIMESTAMP|HOSTNAME|MSG.
std::string FieldsBeforeTime(const std::string& strLine) {
  std::size_t nBar = 0;
  for (int i = 0; i < 3; ++i) nBar = strLine.find('|', nBar + 1);
  return strLine.substr(0, nBar);
}

TEST_F(LogWindowTest, SyslogTargetAndFacilityFromTheSettingsWithTheProgramNameAsApplication) {
  Rsyslogd collector;
  ASSERT_TRUE(collector.Start());
  WriteSettings("Syslog Target=tcp://127.0.0.1:" + std::to_string(collector.TcpPort()) +
                "\nSyslog Facility=local3\n");
  Open();
  Window().Printf(L"%s\n", L"über alles");
  ASSERT_TRUE(collector.WaitForLines(6));  // the banner's five lines, then the message
  const std::vector<std::string> lines = collector.Lines();
  // local3 (19), debug: the window logs at the debug level.
  EXPECT_EQ(FieldsBeforeTime(lines.back()), "159|Host|" + std::to_string(getpid()));
  EXPECT_TRUE(lines.back().ends_with("|\xc3\xbc" "ber alles")) << lines.back();
}

struct BadSetting {
  const char* szName;
  const char* szEntries;
  const char* szTold;  // in the line on standard error
};

class LogWindowSyslogSettingTest : public LogWindowTest,
                                   public ::testing::WithParamInterface<BadSetting> {};

TEST_P(LogWindowSyslogSettingTest, InvalidSettingLeavesTheOutputOffAndIsToldOnce) {
  Rsyslogd collector;
  ASSERT_TRUE(collector.Start());
  std::string strEntries = GetParam().szEntries;
  const std::string strPort = std::to_string(collector.UdpPort());
  for (std::size_t n; (n = strEntries.find("PORT")) != std::string::npos;) {
    strEntries.replace(n, 4, strPort);
  }
  WriteSettings(strEntries);
  ::testing::internal::CaptureStderr();
  Open();
  Window().Printf(L"%s\n", L"nothing to send");
  const std::string strErr = ::testing::internal::GetCapturedStderr();
  std::string strTold = GetParam().szTold;
  if (const std::size_t n = strTold.find("PORT"); n != std::string::npos) strTold.replace(n, 4, strPort);
  EXPECT_NE(strErr.find(strTold), std::string::npos) << strErr;
  EXPECT_EQ(strErr.find("syslog output off"), strErr.rfind("syslog output off")) << strErr;
  EXPECT_FALSE(collector.WaitForLines(1, std::chrono::milliseconds(500)));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LogWindowSyslogSettingTest,
    ::testing::Values(
        BadSetting{"NoScheme", "Syslog Target=127.0.0.1:PORT\n", "\"127.0.0.1:PORT\""},
        BadSetting{"UnknownFacility", "Syslog Target=udp://127.0.0.1:PORT\nSyslog Facility=local9\n",
                   "\"local9\""}),
    CaseName());

TEST_F(LogWindowTest, NoSyslogTargetSendsNothingAndSaysNothing) {
  Rsyslogd collector;
  ASSERT_TRUE(collector.Start());
  WriteSettings("Syslog Facility=local3\n");
  ::testing::internal::CaptureStderr();
  Open();
  Window().Printf(L"%s\n", L"local only");
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("syslog"), std::string::npos);
  EXPECT_FALSE(collector.WaitForLines(1, std::chrono::milliseconds(500)));
}

}  // namespace
