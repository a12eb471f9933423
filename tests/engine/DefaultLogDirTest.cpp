#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/LogEngine.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "tests/engine/ProbeProcess.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<CString> g_messages;
void RecordMessage(const CString& strText) { g_messages.push_back(strText); }

CString ExecutableDir() {
  char szExe[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", szExe, sizeof szExe - 1);
  std::string strExe(szExe, n > 0 ? static_cast<std::size_t>(n) : 0);
  return platform::FromUtf8(strExe.substr(0, strExe.rfind('/') + 1));
}

struct CapacityCase {
  const char* szName;
  int nExtra;  // capacity minus the length of the executable's directory
  bool bResult;
  const wchar_t* szMessage;  // null: no message
};

class DefaultLogDirTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(DefaultLogDirTest, DirectoryOfTheExecutableWithLogAppended) {
  const CString strExeDir = ExecutableDir();
  ASSERT_LT(strExeDir.size() + 12, 200u) << "the table assumes a short build path";
  if (platform::CheckWritableDirectory(strExeDir) != 0) {
    GTEST_SKIP() << "the table is about the directory beside the executable, which this user "
                    "cannot write";
  }
  const int nCapacity = static_cast<int>(strExeDir.size()) + GetParam().nExtra;
  std::vector<wchar_t> buffer(static_cast<std::size_t>(nCapacity) + 1, L'#');
  g_messages.clear();
  const auto pfnPrevious = platform::SetMessageBoxHandler(RecordMessage);
  const bool bResult = GetDefaultLogDir(buffer.data(), nCapacity);
  platform::SetMessageBoxHandler(pfnPrevious);

  EXPECT_EQ(bResult, GetParam().bResult);
  if (bResult) {
    EXPECT_EQ(CString(buffer.data()), strExeDir + L"./Log/");
  }
  EXPECT_EQ(g_messages.empty(), GetParam().szMessage == nullptr);
  if (GetParam().szMessage && !g_messages.empty()) {
    EXPECT_EQ(g_messages[0], GetParam().szMessage);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, DefaultLogDirTest,
    ::testing::Values(
        CapacityCase{"Roomy", 100, true, nullptr},
        // The directory with "./Log/" and its terminator just fit.
        CapacityCase{"ExactFit", 7, true, nullptr},
        CapacityCase{"NoRoomForTheTerminator", 6, false, nullptr},
        // Only the file name of the executable's path is cut: the directory is still right.
        CapacityCase{"DirectoryJustFits", 1, false, nullptr},
        // The cut reaches into the directory, which would then name another one.
        CapacityCase{"DirectoryDoesNotFit", -3, false,
                     L"The length of the module directory is too long"}),
    CaseName());

// A copy of the probe executable at the bottom of a chain of directories under a base directory.
// The chain may be longer than any path the system takes in one piece, so it is made, used and
// removed one level at a time through directory descriptors.
class DeepProbe {
 public:
  static constexpr const char* kName = "probe";

  // The directory path of the copy (base included) is at least nDirLength characters long.
  DeepProbe(const std::string& strBase, std::size_t nDirLength) {
    m_fds.push_back(::open(strBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t nLength = strBase.size();
    while (m_fds.back() >= 0 && nLength < nDirLength) {
      const std::string strName(200, 'd');
      if (::mkdirat(m_fds.back(), strName.c_str(), 0755) != 0) break;
      m_names.push_back(strName);
      m_fds.push_back(::openat(m_fds.back(), strName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      nLength += strName.size() + 1;
    }
    m_bReady = m_fds.back() >= 0 && nLength >= nDirLength &&
               probetest::CopyProbe(m_fds.back(), kName);
  }
  ~DeepProbe() {
    ::unlinkat(m_fds.back(), kName, 0);
    for (std::size_t i = m_names.size(); i > 0; --i) {
      ::close(m_fds[i]);
      ::unlinkat(m_fds[i - 1], m_names[i - 1].c_str(), AT_REMOVEDIR);
    }
    ::close(m_fds[0]);
  }
  DeepProbe(const DeepProbe&) = delete;
  DeepProbe& operator=(const DeepProbe&) = delete;

  bool Ready() const { return m_bReady; }
  int DirFd() const { return m_fds.back(); }

 private:
  std::vector<int> m_fds;            // the base, then each level below it
  std::vector<std::string> m_names;  // the name of each level below the base
  bool m_bReady = false;
};

struct ExecutableDirCase {
  const char* szName;
  std::size_t nDirLength;  // at least this many characters in the executable's directory
  const char* szMessage;   // null: the directory is found, with no message
};

class DefaultLogDirOfExecutableTest : public ::testing::TestWithParam<ExecutableDirCase> {};

TEST_P(DefaultLogDirOfExecutableTest, MessageFollowsTheLengthOfTheExecutablesPath) {
  TempDir dir;
  char szReal[PATH_MAX];
  ASSERT_NE(::realpath(dir.Path().c_str(), szReal), nullptr);
  const std::string strBase = szReal;
  ASSERT_LT(strBase.size(), 100u);
  const DeepProbe probe(strBase, GetParam().nDirLength);
  ASSERT_TRUE(probe.Ready());

  // Run from within its own directory: the deepest paths are too long to name it by.
  const probetest::ProbeRun run = probetest::RunProbe(probe.DirFd(), DeepProbe::kName, {},
                                                      probetest::EnvironmentWith({}), std::nullopt,
                                                      strBase);
  if (GetParam().szMessage) {
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_EQ(run.strErr, std::string(GetParam().szMessage) + "\n");
    EXPECT_EQ(run.strOut, "");
  } else {
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_EQ(run.strErr, "");
    EXPECT_EQ(run.strOut, strBase + "/./Log/");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DefaultLogDirOfExecutableTest,
    ::testing::Values(
        ExecutableDirCase{"Shallow", 0, nullptr},
        ExecutableDirCase{"LongerThanMaxPath", 300,
                          "The length of the module directory is too long"},
        // The system will not tell a path of PATH_MAX characters or more, yet the executable has
        // one: its directory is too long, not missing.
        ExecutableDirCase{"LongerThanTheSystemTells", PATH_MAX + 100,
                          "The length of the module directory is too long"}),
    CaseName());

}  // namespace
