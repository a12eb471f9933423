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
  // Each search starts one past the last bar found, so after three rounds nBar stands on the bar
  // before TIMESTAMP: in "159|Host|4711|..." the bars are at 3, 8 and 13, and the first 13
  // characters come back. Time and host differ between runs and machines, so they stay out of the
  // comparison.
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
  // PRI is facility * 8 + severity, here 19 * 8 + 7 = 159. PROCID can be compared with getpid()
  // because the window runs inside the test process.
  const std::vector<std::string> lines = collector.Lines();
  // local3 (19), debug: the window logs at the debug level.
  EXPECT_EQ(FieldsBeforeTime(lines.back()), "159|Host|" + std::to_string(getpid()));
  // The literal is split after \xbc because b and e are hex digits too and would be read as part
  // of the escape.
  EXPECT_TRUE(lines.back().ends_with("|\xc3\xbc" "ber alles")) << lines.back();
}

// The whole message's length as it was sent, from rsyslog's line.
std::size_t SentLength(const std::string& strLine) {
  std::vector<std::string> fields;
  std::size_t nStart = 0;
  // Takes the five fields before MSG and leaves nStart on MSG's first character, so bars inside
  // the message do no harm. The sum below adds what rsyslog's line lacks: 4 for "<", ">", "1" and
  // a blank around PRI, 5 for " - - " after PROCID.
  for (int i = 0; i < 5; ++i) {
    const std::size_t nBar = strLine.find('|', nStart);
    fields.push_back(strLine.substr(nStart, nBar - nStart));
    nStart = nBar + 1;
  }
  // "<PRI>1 TIMESTAMP HOST APP PROCID - - MSG"
  return fields[0].size() + 4 + fields[3].size() + 1 + fields[4].size() + 1 + fields[1].size() +
         1 + fields[2].size() + 5 + (strLine.size() - nStart);
}

TEST_F(LogWindowTest, SyslogMaxSizeFromTheSettingsLetsLongerMessagesThrough) {
  Rsyslogd collector("64k");
  ASSERT_TRUE(collector.Start());
  WriteSettings("Syslog Target=tcp://127.0.0.1:" + std::to_string(collector.TcpPort()) +
                "\nSyslog Max Size= 20000 \n");
  Open();
  Window().Printf(L"%s\n", CString(30000, L'x').c_str());
  ASSERT_TRUE(collector.WaitForLines(6));
  const std::string strLast = collector.Lines().back();
  const std::string strMsg = strLast.substr(strLast.rfind('|') + 1);
  EXPECT_EQ(strMsg, std::string(strMsg.size(), 'x'));
  // The limit covers the header too: with a header of 70 bytes, 19930 of the 30000 x's get
  // through.
  EXPECT_EQ(SentLength(strLast), 20000u);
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
  // Ends because a port's digits never form "PORT" again.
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
  // First and last position differ as soon as the phrase appears twice.
  EXPECT_EQ(strErr.find("syslog output off"), strErr.rfind("syslog output off")) << strErr;
  // The collector is running and its port is the one in the entries, so silence here comes from
  // the refused setting.
  EXPECT_FALSE(collector.WaitForLines(1, std::chrono::milliseconds(500)));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LogWindowSyslogSettingTest,
    ::testing::Values(
        BadSetting{"NoScheme", "Syslog Target=127.0.0.1:PORT\n", "\"127.0.0.1:PORT\""},
        BadSetting{"UnknownFacility", "Syslog Target=udp://127.0.0.1:PORT\nSyslog Facility=local9\n",
                   "\"local9\""},
        BadSetting{"MaxSizeInRsyslogsNotation",
                   "Syslog Target=udp://127.0.0.1:PORT\nSyslog Max Size=8k\n", "\"8k\""},
        BadSetting{"MaxSizeBelowTheLeast",
                   "Syslog Target=udp://127.0.0.1:PORT\nSyslog Max Size=479\n", "\"479\""}),
    CaseName());

TEST_F(LogWindowTest, NoSyslogTargetSendsNothingAndSaysNothing) {
  Rsyslogd collector;
  ASSERT_TRUE(collector.Start());
  WriteSettings("Syslog Facility=local3\n");
  ::testing::internal::CaptureStderr();
  Open();
  Window().Printf(L"%s\n", L"local only");
  // Searches for the bare word, so any mention of syslog in lower case fails the test, not just
  // the "output off" line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("syslog"), std::string::npos);
  EXPECT_FALSE(collector.WaitForLines(1, std::chrono::milliseconds(500)));
}

}  // namespace
