// The default log directory of an executable that lies in a directory its user cannot write, as
// an application installed under /usr or /opt: a copy of the probe in a read-only directory, run
// as user nobody when the tests run as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/engine/OpenFailureLine.h"
#include "tests/engine/ProbeProcess.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// What is at "Log" beside the probe before it runs.
enum class Beside { kNothing, kFile, kDanglingLink, kReadOnlyDir, kLinkToWritableDir };

class DefaultLogDirFallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_base = fs::canonical(m_temp.Path());
    if (::geteuid() == 0) {
      // Root may write anywhere; a read-only directory stops only another user.
      m_user = probetest::NobodyUser();
      if (!m_user) GTEST_SKIP() << "running as root with no user nobody to run the probe as";
    }
    // The child must reach everything below the base.
    fs::permissions(m_base, fs::perms(0755));
    fs::create_directory(m_base / "bin");
    m_fdBin = ::open((m_base / "bin").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(probetest::CopyProbe(m_fdBin, "probe"));
  }

  void TearDown() override {
    // Writable again, so that the temporary directory can be removed with all that is in it.
    for (const fs::path& dir : m_readOnly) ::chmod(dir.c_str(), 0755);
    if (m_fdBin >= 0) ::close(m_fdBin);
  }

  // Neither the child nor, as its owner, this process may create entries in dir any more (root
  // still may, but the child is not root then).
  void MakeReadOnly(const fs::path& dir) {
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    m_readOnly.push_back(dir);
  }

  // Directories below the base that the child owns, as if it had made them.
  fs::path MakeChildDirs(const fs::path& relative) {
    fs::path dir = m_base;
    for (const fs::path& part : relative) {
      dir /= part;
      fs::create_directory(dir);
      if (m_user) {
        EXPECT_EQ(::chown(dir.c_str(), m_user->uid, m_user->gid), 0);
      }
    }
    return dir;
  }

  void PlaceBeside(Beside beside, bool bExecutableDirWritable = false) {
    const fs::path log = m_base / "bin" / "Log";
    switch (beside) {
      case Beside::kNothing: break;
      case Beside::kFile: WriteWholeFile(log, "x"); break;
      case Beside::kDanglingLink: fs::create_symlink(m_base / "nowhere", log); break;
      case Beside::kReadOnlyDir:
        fs::create_directory(log);
        MakeReadOnly(log);
        break;
      case Beside::kLinkToWritableDir: fs::create_symlink(MakeChildDirs("elsewhere"), log); break;
    }
    if (bExecutableDirWritable) {
      MakeChildDirs("bin");
    } else {
      MakeReadOnly(m_base / "bin");
    }
  }

  // "@" in szText stands for the base directory; null stays none.
  std::optional<std::string> Expand(const char* szText) const {
    if (!szText) return std::nullopt;
    std::string strText = szText;
    if (const std::size_t nAt = strText.find('@'); nAt != std::string::npos) {
      strText.replace(nAt, 1, m_base.string());
    }
    return strText;
  }

  probetest::ProbeRun Run(const std::vector<std::string>& args,
                          const std::map<std::string, std::optional<std::string>>& env) {
    return probetest::RunProbe(m_fdBin, "probe", args, probetest::EnvironmentWith(env), m_user,
                               m_base.string());
  }

  TempDir m_temp;
  fs::path m_base;  // the temporary directory, with no link in its path
  std::optional<probetest::ChildUser> m_user;  // the child's user when it is not this process's
  int m_fdBin = -1;
  std::vector<fs::path> m_readOnly;
};

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct FallbackCase {
  const char* szName;
  Beside beside;
  bool bExecutableDirWritable;
  const char* szStateHome;  // XDG_STATE_HOME; "@" is the base directory, null: unset
  const char* szHome;       // HOME, likewise
  const char* szLogDir;     // where the log file is expected
};

class DefaultLogDirFallbackCaseTest : public DefaultLogDirFallbackTest,
                                      public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(DefaultLogDirFallbackCaseTest, LogFileGoesWhereTheUserMayWrite) {
  PlaceBeside(GetParam().beside, GetParam().bExecutableDirWritable);
  MakeChildDirs("state");
  MakeChildDirs("home");
  const probetest::ProbeRun run = Run({"log"}, {{"XDG_STATE_HOME", Expand(GetParam().szStateHome)},
                                              {"HOME", Expand(GetParam().szHome)}});
  const std::string strLogDir = *Expand(GetParam().szLogDir);
  EXPECT_EQ(run.nExitCode, 0);
  EXPECT_EQ(run.strErr, "");
  EXPECT_EQ(run.strOut, strLogDir) << "GetDefaultLogDir, the log file and the purge agree";

  const std::vector<std::string> names = Listing(strLogDir);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(App_\d{8}_\d{6}\.log)"))) << names[0];
  EXPECT_NE(ReadWholeFile(fs::path(strLogDir) / names[0]).find("written by the probe"),
            std::string::npos);
  // Every directory made below the state directory's base is the user's alone.
  for (const char* szMadeIn : {"state", "home"}) {
    for (const auto& entry : fs::recursive_directory_iterator(m_base / szMadeIn)) {
      if (!entry.is_directory()) continue;
      EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms(0700)) << entry.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Installs, DefaultLogDirFallbackCaseTest,
    ::testing::Values(
        FallbackCase{"ExecutableDirectoryReadOnly", Beside::kNothing, false, "@/state", "@/home",
                     "@/state/QuorinLog/probe/Log/"},
        FallbackCase{"StateHomeWithTrailingSeparators", Beside::kNothing, false, "@/state//",
                     "@/home", "@/state/QuorinLog/probe/Log/"},
        FallbackCase{"StateHomeUnset", Beside::kNothing, false, nullptr, "@/home",
                     "@/home/.local/state/QuorinLog/probe/Log/"},
        FallbackCase{"StateHomeEmpty", Beside::kNothing, false, "", "@/home/",
                     "@/home/.local/state/QuorinLog/probe/Log/"},
        FallbackCase{"StateHomeRelative", Beside::kNothing, false, "state", "@/home",
                     "@/home/.local/state/QuorinLog/probe/Log/"},
        // As a wide text it would name another directory, to be made in its place.
        FallbackCase{"StateHomeNotUtf8", Beside::kNothing, false, "@/state/\xff", "@/home",
                     "@/home/.local/state/QuorinLog/probe/Log/"},
        FallbackCase{"LogBesideIsReadOnly", Beside::kReadOnlyDir, false, "@/state", "@/home",
                     "@/state/QuorinLog/probe/Log/"},
        // Where the executable's directory may be written, something in the way of "Log" still
        // sends the log elsewhere.
        FallbackCase{"LogBesideIsAFile", Beside::kFile, true, "@/state", "@/home",
                     "@/state/QuorinLog/probe/Log/"},
        FallbackCase{"LogBesideIsADanglingLink", Beside::kDanglingLink, true, "@/state", "@/home",
                     "@/state/QuorinLog/probe/Log/"},
        // "Log" beside the executable is used wherever it can be, as always.
        FallbackCase{"ExecutableDirectoryWritable", Beside::kNothing, true, "@/state", "@/home",
                     "@/bin/./Log/"},
        FallbackCase{"LogBesideLinksToAWritableDirectory", Beside::kLinkToWritableDir, false,
                     "@/state", "@/home", "@/bin/./Log/"}),
    CaseName());

struct UnusableCase {
  const char* szName;
  const char* szStateHome;  // as in FallbackCase
  const char* szHome;
  const char* szLogDir;    // the directory that the probe names for its log; null: the default
  const char* szTriedDir;  // the directory that the report names
  const char* szReason;
};

// A state directory whose log directory is longer than MAX_PATH characters.
const std::string kLongStateHome = "@/state/" + std::string(240, 's');
const std::string kLongStateLogDir = kLongStateHome + "/QuorinLog/probe/Log/";

class DefaultLogDirUnusableTest : public DefaultLogDirFallbackTest,
                                  public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(DefaultLogDirUnusableTest, FailedOpenIsToldOnceWithThePathAndTheReason) {
  PlaceBeside(Beside::kNothing);
  WriteWholeFile(m_base / "file", "x");
  MakeChildDirs("state");
  std::vector<std::string> args{"log"};
  if (GetParam().szLogDir) args.push_back(*Expand(GetParam().szLogDir));
  const probetest::ProbeRun run = Run(args, {{"XDG_STATE_HOME", Expand(GetParam().szStateHome)},
                                             {"HOME", Expand(GetParam().szHome)}});
  EXPECT_EQ(run.nExitCode, 1);
  EXPECT_EQ(run.strOut, "") << "no default log directory";
  EXPECT_TRUE(IsOpenFailureLine(run.strErr, *Expand(GetParam().szTriedDir), GetParam().szReason))
      << run.strErr;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DefaultLogDirUnusableTest,
    ::testing::Values(
        UnusableCase{"HomeReadOnly", nullptr, "@/bin", nullptr,
                     "@/bin/.local/state/QuorinLog/probe/Log/", "Permission denied"},
        UnusableCase{"StateHomeIsAFile", "@/file", "@/home", nullptr,
                     "@/file/QuorinLog/probe/Log/", "Not a directory"},
        UnusableCase{"StateDirectoryTooLong", kLongStateHome.c_str(), "@/home", nullptr,
                     kLongStateLogDir.c_str(), "File name too long"},
        // The directory's own failure, not the open's "no such file" that follows from it.
        UnusableCase{"NamedDirectoryCannotBeMade", nullptr, "@/bin", "@/bin/Log/", "@/bin/Log/",
                     "Permission denied"}),
    CaseName());

TEST_F(DefaultLogDirFallbackTest, HomeComesFromThePasswordDatabaseWhenUnsetOrRelative) {
  if (!m_user) GTEST_SKIP() << "the probe would write in this user's own home";
  const passwd* pEntry = ::getpwuid(m_user->uid);
  ASSERT_NE(pEntry, nullptr);
  const std::string strHome = pEntry->pw_dir;
  if (fs::exists(strHome)) GTEST_SKIP() << "nobody's home " << strHome << " exists here";
  PlaceBeside(Beside::kNothing);
  for (const std::optional<std::string>& strHomeVar : {std::optional<std::string>(),
                                                       std::optional<std::string>("home")}) {
    // The home cannot be made: the report tells which one was taken.
    const probetest::ProbeRun run = Run({"log"}, {{"XDG_STATE_HOME", std::nullopt},
                                                {"HOME", strHomeVar}});
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_TRUE(IsOpenFailureLine(run.strErr, strHome + "/.local/state/QuorinLog/probe/Log/",
                                  "Permission denied"))
        << run.strErr;
  }
}

TEST_F(DefaultLogDirFallbackTest, PurgeDeletesInTheStateDirectory) {
  PlaceBeside(Beside::kNothing);
  const fs::path logDir = MakeChildDirs("state/QuorinLog/probe/Log");
  for (const char* szName : {"App_1.log", "App_2.log", "Other_1.log"}) {
    WriteWholeFile(logDir / szName, "x");
  }
  const probetest::ProbeRun run = Run({"purge"}, {{"XDG_STATE_HOME", m_base.string() + "/state"}});
  EXPECT_EQ(run.nExitCode, 0);
  EXPECT_EQ(run.strOut, logDir.string() + "/");
  EXPECT_EQ(Listing(logDir), std::vector<std::string>{"Other_1.log"});
}

}  // namespace
