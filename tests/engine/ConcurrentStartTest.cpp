// Processes of one program started together: they name their log files to the same second and
// look for "Log" beside the executable while one of them creates it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/DefaultLogDir.h"
#include "tests/engine/LogEngineTestAccess.h"
#include "platform/Text.h"
#include "tests/engine/ProbeProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Lines that each process logs.
constexpr int kLinesEach = 5000;

class SameSecondStartTest : public ::testing::TestWithParam<int> {};

TEST_P(SameSecondStartTest, EveryLineOfEveryProcessIsInTheLogDirectoryOnce) {
  const int nProcesses = GetParam();
  TempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  const fs::path base = fs::canonical(temp.Path());
  fs::create_directories(base / "bin");
  fs::create_directories(base / "state");
  const int fdBin = ::open((base / "bin").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fdBin, 0);
  ASSERT_TRUE(probetest::CopyProbe(fdBin, "probe"));
  int fdGate[2];
  ASSERT_EQ(::pipe2(fdGate, O_CLOEXEC), 0);

  // Each probe waits at the gate with its directory chosen once already (it prints it), then
  // opens its log file when the gate opens.
  const auto env = probetest::EnvironmentWith({{"XDG_STATE_HOME", (base / "state").string()}});
  std::vector<probetest::ProbeChild> children;
  for (int i = 0; i < nProcesses; ++i) {
    const fs::path scratch = base / (std::string("run") + std::to_string(i));
    fs::create_directory(scratch);
    children.push_back(probetest::StartProbe(fdBin, "probe",
                                             {"lines", std::string("p") + std::to_string(i),
                                              std::to_string(kLinesEach)},
                                             env, std::nullopt, scratch.string(), fdGate[0]));
    ASSERT_GT(children.back().pid, 0);
  }
  ::close(fdGate[0]);
  for (const probetest::ProbeChild& child : children) {
    EXPECT_TRUE(WaitUntil([&] { return fs::file_size(child.strScratch + "/out") > 0; }));
  }
  // Let them go early in a second, so that they all stamp their files with the same one.
  const auto now = std::chrono::system_clock::now();
  std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) +
                                std::chrono::milliseconds(20));
  ::close(fdGate[1]);

  for (const probetest::ProbeChild& child : children) {
    const probetest::ProbeRun run = probetest::WaitProbe(child);
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_EQ(run.strErr, "");
  }
  ::close(fdBin);

  std::map<std::string, int> seen;
  std::size_t nFiles = 0;
  const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  INFO    (p\d+ \d+))");
  for (const auto& entry : fs::directory_iterator(base / "bin" / "Log")) {
    ++nFiles;
    const std::string strContent = ReadWholeFile(entry.path());
    ASSERT_TRUE(strContent.ends_with("\r\n")) << entry.path();
    for (std::size_t nPos = 0; nPos < strContent.size();) {
      const std::size_t nEnd = strContent.find("\r\n", nPos);
      std::smatch match;
      const std::string strLine = strContent.substr(nPos, nEnd - nPos);
      ASSERT_TRUE(std::regex_match(strLine, match, kLine)) << entry.path() << ": " << strLine;
      ++seen[match[1]];
      nPos = nEnd + 2;
    }
  }
  // A process that opens its file only after another closed the same name appends to it.
  EXPECT_LE(nFiles, static_cast<std::size_t>(nProcesses));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(nProcesses * kLinesEach));
  for (const auto& [strLine, nCount] : seen) EXPECT_EQ(nCount, 1) << strLine;
  // None of them went to the state directory.
  EXPECT_FALSE(fs::exists(base / "state" / "QuorinLog"));
}

INSTANTIATE_TEST_SUITE_P(Processes, SameSecondStartTest, ::testing::Values(2, 4));

// Another process creates "Log" beside the executable while this one looks: that directory is
// still the choice. The other process here makes it and takes it away again as fast as it can.
TEST(ConcurrentStart, LogDirectoryMadeMeanwhileIsStillChosen) {
  TempDir temp;
  const fs::path bin = temp.Path() / "bin";
  fs::create_directory(bin);
  const std::string strLog = (bin / "Log").string();
  const CString strBeside = platform::FromUtf8(strLog + "/");
  const CString strExecutable = platform::FromUtf8((bin / "probe").string());
  const char* szStateHome = std::getenv("XDG_STATE_HOME");
  const std::optional<std::string> strStateHome =
      szStateHome ? std::optional<std::string>(szStateHome) : std::nullopt;
  ::setenv("XDG_STATE_HOME", (temp.Path() / "state").c_str(), 1);

  std::atomic<bool> bStop{false};
  std::thread other([&] {
    while (!bStop.load(std::memory_order_relaxed)) {
      ::mkdir(strLog.c_str(), 0755);
      ::rmdir(strLog.c_str());
    }
  });
  int nElsewhere = 0;
  for (int i = 0; i < 100000; ++i) {
    const LogDirChoice choice = ChooseLogDir(strBeside, strExecutable);
    if (choice.strDir != strBeside || choice.nError != 0) ++nElsewhere;
  }
  bStop = true;
  other.join();
  if (strStateHome) {
    ::setenv("XDG_STATE_HOME", strStateHome->c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
  EXPECT_EQ(nElsewhere, 0);
}

}  // namespace
