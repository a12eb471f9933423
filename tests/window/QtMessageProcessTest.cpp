// Qt's messages routed into a log window in a child process of their own: for what only shows as a
// process starts or ends: the QT_LOGGING_RULES of its environment, and a qFatal, or a warning or
// critical that QT_FATAL_WARNINGS or QT_FATAL_CRITICALS makes fatal, whose line must be in the log
// file before the process aborts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/ProbeProcess.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProbeName = "qt_message_probe";

class QtMessageProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.Path().empty());
    m_fdDir = ::open(m_dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(m_fdDir, 0);
    ASSERT_TRUE(probetest::CopyExecutable(QUORINLOG_QT_MESSAGE_PROBE, m_fdDir, kProbeName));
  }
  void TearDown() override {
    if (m_fdDir >= 0) ::close(m_fdDir);
  }

  probetest::ProbeRun Run(const std::vector<std::string>& args,
                          const std::map<std::string, std::optional<std::string>>& env) {
    return probetest::RunProbe(m_fdDir, kProbeName, args, probetest::EnvironmentWith(env),
                               std::nullopt, m_scratch.Path().string());
  }

  // The probe's log file: the one file in Log/ beside it.
  std::string ProbeLogFile() const {
    std::string strContent;
    int nFiles = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_dir.Path() / "Log", ec)) {
      strContent = ReadWholeFile(entry.path());
      ++nFiles;
    }
    EXPECT_EQ(nFiles, 1) << "log files beside the probe";
    return strContent;
  }

  TempDir m_dir;
  TempDir m_scratch;
  int m_fdDir = -1;
};

TEST_F(QtMessageProcessTest, TheRulesOfTheEnvironmentFilterBeforeTheBridge) {
  const probetest::ProbeRun run =
      Run({"rules"}, {{"QT_LOGGING_RULES", "probe.muted.warning=false"},
                    {"QT_QPA_PLATFORM", "offscreen"}});
  ASSERT_EQ(run.nExitCode, 0) << run.strErr;
  const std::string strFile = ProbeLogFile();
  EXPECT_NE(strFile.find("  WARNING [probe.heard] probe: heard\r\n"), std::string::npos)
      << strFile;
  EXPECT_EQ(strFile.find("muted by the rules"), std::string::npos) << strFile;
  // The default handler below the bridge prints what passed, and only that.
  EXPECT_NE(run.strErr.find("probe: heard"), std::string::npos) << run.strErr;
  EXPECT_EQ(run.strErr.find("muted by the rules"), std::string::npos) << run.strErr;
}

struct FatalCase {
  const char* szName;
  const char* szPrevious;     // the probe's argument
  const char* szPreviousSaw;  // what the previous handler printed on standard error
};

class QtFatalMessageTest : public QtMessageProcessTest,
                           public ::testing::WithParamInterface<FatalCase> {};

TEST_P(QtFatalMessageTest, IsOnDiskBeforeTheProcessEnds) {
  const probetest::ProbeRun run =
      Run({"fatal", GetParam().szPrevious}, {{"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(run.nSignal, SIGABRT) << "exit code " << run.nExitCode << "\n" << run.strErr;
  EXPECT_NE(run.strErr.find(GetParam().szPreviousSaw), std::string::npos) << run.strErr;
  const std::string strFile = ProbeLogFile();
  EXPECT_NE(strFile.find("  ERROR   probe: the last words\r\n"), std::string::npos) << strFile;
}

INSTANTIATE_TEST_SUITE_P(
    Previous, QtFatalMessageTest,
    ::testing::Values(
        // Qt's handler prints the message; Qt aborts once the handlers return.
        FatalCase{"QtAbortsAfterItsHandler", "qt-default", "probe: the last words\n"},
        // Nothing after the previous handler runs: the bridge wrote the file before it.
        FatalCase{"PreviousHandlerAbortsAtOnce", "own-previous",
                  "previous handler: probe: the last words\n"}),
    CaseName());

// Qt ends the process at the Nth warning (critical) when the variable holds N, at the first when
// it holds a text that is no number, counting every one of the process. The probe aborts right
// after its start: the banner and every message that Qt's own handler printed, the fatal one
// last, are in the file all the same.
struct FatalCountCase {
  const char* szName;
  const char* szVariable;
  const char* szValue;
  const char* szMode;   // the probe's argument
  int nFatal;           // the probe's message that Qt ends the process at
  const char* szLevel;  // in the file
};

class QtFatalCountTest : public QtMessageProcessTest,
                         public ::testing::WithParamInterface<FatalCountCase> {};

TEST_P(QtFatalCountTest, TheMessageThatQtAbortsOnIsOnDiskWithAllBeforeIt) {
  const FatalCountCase& c = GetParam();
  const TempDir runtimeDir;  // or Qt warns of its absence first, which counts as well
  const probetest::ProbeRun run =
      Run({c.szMode, std::to_string(c.nFatal + 2)},
          {{c.szVariable, c.szValue},
           {"QT_QPA_PLATFORM", "offscreen"},
           {"XDG_RUNTIME_DIR", runtimeDir.Path().string()}});
  EXPECT_EQ(run.nSignal, SIGABRT) << "exit code " << run.nExitCode << "\n" << run.strErr;
  // Where Qt warned of something at start-up, that warning counted too, and an earlier message
  // was the fatal one.
  int nLastPrinted = 0;
  while (run.strErr.find("probe: message " + std::to_string(nLastPrinted + 1) + "\n") !=
         std::string::npos) {
    ++nLastPrinted;
  }
  ASSERT_GE(nLastPrinted, 1) << "Qt ended the probe before it routed:\n" << run.strErr;
  EXPECT_LE(nLastPrinted, c.nFatal) << run.strErr;
  const std::string strFile = ProbeLogFile();
  EXPECT_NE(strFile.find("Format: (Current time)  a printed message\r\n"), std::string::npos)
      << "the banner:\n" << strFile;
  std::string strLevel = c.szLevel;
  strLevel.resize(8, ' ');
  for (int n = 1; n <= nLastPrinted; ++n) {
    const std::string strLine = "  " + strLevel + "probe: message " + std::to_string(n) + "\r\n";
    EXPECT_NE(strFile.find(strLine), std::string::npos) << strLine << " in\n" << strFile;
  }
  EXPECT_EQ(strFile.find("probe: message " + std::to_string(nLastPrinted + 1)), std::string::npos)
      << strFile;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, QtFatalCountTest,
    ::testing::Values(
        FatalCountCase{"FirstWarning", "QT_FATAL_WARNINGS", "1", "warnings", 1, "WARNING"},
        FatalCountCase{"ThirdWarning", "QT_FATAL_WARNINGS", "3", "warnings", 3, "WARNING"},
        FatalCountCase{"WarningsOnAnyText", "QT_FATAL_WARNINGS", "yes", "warnings", 1, "WARNING"},
        FatalCountCase{"SecondCritical", "QT_FATAL_CRITICALS", "2", "criticals", 2, "ERROR"}),
    CaseName());

}  // namespace
