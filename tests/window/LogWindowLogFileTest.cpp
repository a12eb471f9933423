// Where the log window's engine writes: the settings' "Log Directory" and "Log File Prefix", the
// fallback to the default place for a setting that cannot be used, the path the window tells, and
// the purge that follows the same choice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/LogEngine.h"
#include "platform/LocalTime.h"
#include "platform/WideFormat.h"
#include "tests/support/CaseName.h"
#include "tests/window/LogWindowFixture.h"

namespace {

namespace fs = std::filesystem;
using logwindowtest::Access;
using logwindowtest::LogWindowTest;

constexpr const char* kDirTold = "QuorinLog: log directory ";
constexpr const char* kPrefixTold = "QuorinLog: log file prefix ";

std::size_t CountOf(const std::string& strText, const std::string& strWhat) {
  std::size_t nCount = 0;
  for (std::size_t n = strText.find(strWhat); n != std::string::npos;
       n = strText.find(strWhat, n + 1)) {
    ++nCount;
  }
  return nCount;
}

// The directory that the engine chooses when nobody names one, without its "./".
fs::path DefaultLogDir() {
  wchar_t szDefault[MAX_PATH];
  if (!GetDefaultLogDir(szDefault, MAX_PATH)) return {};
  return fs::path(platform::ToUtf8(szDefault)).parent_path().lexically_normal();
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A window whose settings may place its file below a directory of the test's own.
class LogFileTest : public LogWindowTest {
 protected:
  void SetUp() override {
    LogWindowTest::SetUp();
    ASSERT_FALSE(m_place.Path().empty());
    m_base = fs::canonical(m_place.Path());
  }
  void TearDown() override {
    LogWindowTest::TearDown();
    for (const fs::path& path : m_cleanUp) {
      ::chmod(path.c_str(), 0755);
      std::error_code ec;
      fs::remove(path, ec);
    }
  }

  // "@" in strText stands for the test's own directory.
  std::string Expand(std::string strText) const {
    for (std::size_t n; (n = strText.find('@')) != std::string::npos;) {
      strText.replace(n, 1, m_base.string());
    }
    return strText;
  }

  // Starts the window with standard error captured; returns what it told there.
  std::string OpenTelling() {
    ::testing::internal::CaptureStderr();
    Open();
    return ::testing::internal::GetCapturedStderr();
  }

  // The engine's file, by the path the window tells, split into its directory and its name.
  fs::path FileDir() { return fs::path(platform::ToUtf8(Window().GetLogFilePath())).parent_path(); }
  std::string FileName() {
    return fs::path(platform::ToUtf8(Window().GetLogFilePath())).filename();
  }

  TempDir m_place;
  fs::path m_base;
  std::vector<fs::path> m_cleanUp;  // removed at the end, made writable first
};

bool IsStampedName(const std::string& strName, const std::string& strPrefix) {
  return std::regex_match(strName, std::regex(strPrefix + R"(_\d{8}_\d{6}\.log)"));
}

// --- The path ------------------------------------------------------------------------------------

TEST_F(LogFileTest, PathNamesTheEngineFileOnceTheWindowHasStarted) {
  EXPECT_EQ(Window().GetLogFilePath(), L"");
  Window().Printf(L"%s\n", L"before the start");
  EXPECT_EQ(Window().GetLogFilePath(), L"") << "no file before SetLogPath";
  Open();

  const CString strPath = Window().GetLogFilePath();
  EXPECT_TRUE(fs::is_regular_file(platform::ToUtf8(strPath)));
  EXPECT_EQ(FileDir(), DefaultLogDir()) << "by an absolute path without \"./\"";
  EXPECT_TRUE(IsStampedName(FileName(), "Vantrelle")) << FileName();
  EXPECT_NE(strPath, Access::LogFilePath(Window())) << "the banner's name is another thing";
  Window().Printf(L"%s\n", L"after the start");
  ASSERT_TRUE(Window().Flush());
  const std::string strContent = ReadWholeFile(platform::ToUtf8(strPath));
  EXPECT_NE(strContent.find("before the start"), std::string::npos);
  EXPECT_NE(strContent.find("after the start"), std::string::npos);
}

// --- Log Directory -------------------------------------------------------------------------------

enum class Planted { kNothing, kFile, kReadOnlyDir, kLinkToDir, kDanglingLink };

struct DirCase {
  const char* szName;
  Planted planted;     // at "@/x" before the window starts
  const char* szSetting;   // "Log Directory"; "@" is the test's directory, relative: the config dir
  const char* szFileDir;   // where the file goes; "~" below the config directory, null: the default
  const char* szReason;    // what the notice says, null: nothing told
};

class LogDirectoryTest : public LogFileTest, public ::testing::WithParamInterface<DirCase> {};

TEST_P(LogDirectoryTest, FileGoesToTheSettingOrToTheDefaultWithOneNotice) {
  const DirCase& c = GetParam();
  const fs::path planted = m_base / "x";
  switch (c.planted) {
    case Planted::kNothing: break;
    case Planted::kFile: WriteWholeFile(planted, "x"); break;
    case Planted::kReadOnlyDir:
      // Root writes in it all the same.
      if (::geteuid() == 0) GTEST_SKIP() << "running as root, for whom no mode stops a write";
      fs::create_directory(planted);
      ASSERT_EQ(::chmod(planted.c_str(), 0500), 0);
      m_cleanUp.push_back(planted);
      break;
    case Planted::kLinkToDir:
      fs::create_directory(m_base / "target");
      fs::create_symlink(m_base / "target", planted);
      break;
    case Planted::kDanglingLink: fs::create_symlink(m_base / "nowhere", planted); break;
  }
  WriteSettings("Log Directory=" + Expand(c.szSetting) + "\n");
  const std::string strErr = OpenTelling();

  ASSERT_NE(Window().GetLogFilePath(), L"");
  EXPECT_TRUE(fs::is_regular_file(platform::ToUtf8(Window().GetLogFilePath())));
  EXPECT_TRUE(IsStampedName(FileName(), "Vantrelle")) << FileName();
  if (!c.szFileDir) {
    EXPECT_EQ(FileDir(), DefaultLogDir());
  } else if (c.szFileDir[0] == '~') {
    EXPECT_EQ(FileDir(), m_configDir.Path() / (c.szFileDir + 2));
  } else {
    EXPECT_EQ(FileDir(), fs::path(Expand(c.szFileDir)));
  }

  if (c.szReason) {
    EXPECT_EQ(CountOf(strErr, kDirTold), 1u) << strErr;
    // The directory as it was resolved.
    std::string strDir = Expand(c.szSetting);
    if (!strDir.starts_with('/')) strDir = platform::ToUtf8(m_configDir.Dir()) + strDir;
    if (!strDir.ends_with('/')) strDir += '/';
    const std::string strLine = kDirTold + ("\"" + strDir + "\" in ") +
                                platform::ToUtf8(m_configDir.Dir()) + "QuorinLog.ini not used: " +
                                c.szReason + "; the log goes to the default log directory\n";
    EXPECT_NE(strErr.find(strLine), std::string::npos) << strErr;
  } else {
    EXPECT_EQ(CountOf(strErr, "QuorinLog: "), 0u) << strErr;
  }
  if (c.szReason) {
    // Nothing made on the way, behind a dangling link included.
    EXPECT_EQ(Listing(m_base), c.planted == Planted::kNothing ? std::vector<std::string>{}
                                                              : std::vector<std::string>{"x"});
    EXPECT_EQ(Listing(m_configDir.Path()), std::vector<std::string>{"QuorinLog.ini"});
  }
}

// Short enough for the settings file, too long once taken against the configuration directory.
const std::string kTooLong(250, 'd');

INSTANTIATE_TEST_SUITE_P(
    Settings, LogDirectoryTest,
    ::testing::Values(
        DirCase{"Absolute", Planted::kNothing, "@", "@", nullptr},
        DirCase{"MissingWithMissingParentsIsMade", Planted::kNothing, "@/a/b/c/", "@/a/b/c",
                nullptr},
        DirCase{"DotsLeaveThePath", Planted::kNothing, "@/./a//b/.", "@/a/b", nullptr},
        // Beside the settings file, not in the current directory.
        DirCase{"RelativeIsTakenAgainstTheConfigDirectory", Planted::kNothing, "logs/today",
                "~/logs/today", nullptr},
        DirCase{"BlankIsUnset", Planted::kNothing, "   ", nullptr, nullptr},
        // The link is followed, as for the default directory, and the path goes through it.
        DirCase{"LinkToADirectoryIsUsed", Planted::kLinkToDir, "@/x", "@/x", nullptr},
        DirCase{"DanglingLink", Planted::kDanglingLink, "@/x", nullptr, "File exists"},
        DirCase{"AFile", Planted::kFile, "@/x", nullptr, "Not a directory"},
        // Stops root too.
        DirCase{"BelowAFile", Planted::kFile, "@/x/logs", nullptr, "Not a directory"},
        DirCase{"NotWritable", Planted::kReadOnlyDir, "@/x", nullptr, "Permission denied"},
        // The default directory's bound: MAX_PATH characters with the terminator.
        DirCase{"LongerThanMaxPathOnceResolved", Planted::kNothing, kTooLong.c_str(), nullptr,
                "File name too long"}),
    CaseName());

// The directory passes its checks and still refuses the file: a directory stands at the name of
// every second around the start. The engine tells why, and the file goes to the default directory
// with the prefix of the settings.
TEST_F(LogFileTest, FileThatCannotBeOpenedInTheDirectoryGoesToTheDefault) {
  const std::time_t tNow = std::time(nullptr);
  for (std::time_t t = tNow - 2; t < tNow + 120; ++t) {
    std::tm tmLocal{};
    ::localtime_r(&t, &tmLocal);
    char szName[64];
    std::strftime(szName, sizeof szName, "Blocked_%Y%m%d_%H%M%S.log", &tmLocal);
    fs::create_directory(m_base / szName);
  }
  WriteSettings("Log Directory=" + m_base.string() + "\nLog File Prefix=Blocked\n");
  const std::string strErr = OpenTelling();
  EXPECT_EQ(CountOf(strErr, "QuorinLog: cannot open log file \"" + m_base.string() + "/Blocked_"),
            1u)
      << strErr;
  EXPECT_NE(strErr.find("Is a directory"), std::string::npos) << strErr;
  EXPECT_EQ(FileDir(), DefaultLogDir());
  EXPECT_TRUE(IsStampedName(FileName(), "Blocked")) << FileName();
  EXPECT_TRUE(fs::is_regular_file(platform::ToUtf8(Window().GetLogFilePath())));
}

// --- Log File Prefix -----------------------------------------------------------------------------

struct PrefixCase {
  const char* szName;
  const char* szSetting;
  const char* szPrefix;  // the file's
  const char* szShown;   // the setting as the notice shows it
  const char* szReason;  // null: nothing told
};

class LogFilePrefixTest : public LogFileTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(LogFilePrefixTest, PrefixThatWouldChangeThePathIsNotUsed) {
  const PrefixCase& c = GetParam();
  // The directory stays in use whatever becomes of the prefix.
  WriteSettings("Log Directory=" + m_base.string() + "\nLog File Prefix=" + c.szSetting + "\n");
  const std::string strErr = OpenTelling();
  EXPECT_EQ(FileDir(), m_base);
  EXPECT_TRUE(IsStampedName(FileName(), c.szPrefix)) << FileName();
  EXPECT_EQ(Listing(m_base), std::vector<std::string>{FileName()}) << "nothing made elsewhere";
  if (c.szReason) {
    EXPECT_EQ(CountOf(strErr, "QuorinLog: "), 1u) << strErr;
    const std::string strLine = kPrefixTold + ("\"" + std::string(c.szShown) + "\" in ") +
                                platform::ToUtf8(m_configDir.Dir()) + "QuorinLog.ini not used: " +
                                c.szReason + "; the prefix is Vantrelle\n";
    EXPECT_NE(strErr.find(strLine), std::string::npos) << strErr;
  } else {
    EXPECT_EQ(CountOf(strErr, "QuorinLog: "), 0u) << strErr;
  }
}

const std::string kLongPrefix(231, 'p');
constexpr const char* kOtherDirectory = "it would name another directory";

INSTANTIATE_TEST_SUITE_P(
    Settings, LogFilePrefixTest,
    ::testing::Values(
        PrefixCase{"Valid", "MyApp", "MyApp", nullptr, nullptr},
        PrefixCase{"TrimmedAndInnerBlanksKept", "  My App  ", "My App", nullptr, nullptr},
        PrefixCase{"UpAndAcross", "../x", "Vantrelle", "../x", kOtherDirectory},
        PrefixCase{"Down", "a/b", "Vantrelle", "a/b", kOtherDirectory},
        PrefixCase{"DotDot", "..", "Vantrelle", "..", kOtherDirectory},
        PrefixCase{"Dot", ".", "Vantrelle", ".", kOtherDirectory},
        // Shown by its code: a terminal would act on it.
        PrefixCase{"ControlCharacter", "a\x1b[2Jb", "Vantrelle", "a\\x1b[2Jb",
                   "it holds a control character"},
        // The purge would take it for other prefixes.
        PrefixCase{"Wildcard", "App*", "Vantrelle", "App*", "it holds a wildcard (* or ?)"},
        PrefixCase{"TooLongForAFileName", kLongPrefix.c_str(), "Vantrelle", kLongPrefix.c_str(),
                   "it is too long for a file name"}),
    CaseName());

// --- PurgeLogFiles -------------------------------------------------------------------------------

// Files with last-write times a minute apart from 2000-01-01 on, the first the oldest: older than
// any file a test run leaves in the default directory.
void MakeAged(const fs::path& dir, const std::vector<std::string>& names) {
  const std::time_t tBase = 946684800;
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteWholeFile(dir / names[i], "x");
    const timespec time{tBase + static_cast<std::time_t>(i) * 60, 0};
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / names[i]).c_str(), times, 0), 0);
  }
}

struct PurgeCase {
  const char* szName;
  int nCount;
  std::vector<std::string> left;  // of the aged files in the configured directory, sorted
};

class PurgeLogFilesTest : public LogFileTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(PurgeLogFilesTest, PurgeFollowsTheConfiguredPrefixAndDirectory) {
  const fs::path logs = m_base / "logs";
  fs::create_directory(logs);
  MakeAged(logs, {"Pfx_1.log", "Other_1.log", "Pfx_2.log", "Vantrelle_1.log", "Pfx_3.log"});
  // The same prefix elsewhere: beside the settings file and in the default directory.
  MakeAged(m_configDir.Path(), {"Pfx_0.log"});
  const fs::path defaultDir = DefaultLogDir();
  ASSERT_FALSE(defaultDir.empty());
  fs::create_directories(defaultDir);
  const std::string strDefaultName = "Pfx_19990101_000000.log";
  MakeAged(defaultDir, {strDefaultName, "Vantrelle_19990101_000000.log"});
  m_cleanUp.push_back(defaultDir / strDefaultName);
  m_cleanUp.push_back(defaultDir / "Vantrelle_19990101_000000.log");
  WriteSettings("Log Directory=logs-link\nLog File Prefix=Pfx\n");
  fs::create_directory_symlink(logs, m_configDir.Path() / "logs-link");

  // Nothing to purge before the start, which settles where.
  Window().PurgeLogFiles(0);
  EXPECT_TRUE(WaitUntil([&] { return !Access::PurgeRunning(Window()); }));
  Open();
  ASSERT_EQ(FileDir(), m_configDir.Path() / "logs-link");
  Window().PurgeLogFiles(GetParam().nCount);
  ASSERT_TRUE(WaitUntil([&] { return !Access::PurgeRunning(Window()); }));

  std::vector<std::string> expected = GetParam().left;
  expected.push_back(FileName());  // the file open is never deleted
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(logs), expected);
  EXPECT_TRUE(fs::exists(m_configDir.Path() / "Pfx_0.log"));
  EXPECT_TRUE(fs::exists(defaultDir / strDefaultName));
  EXPECT_TRUE(fs::exists(defaultDir / "Vantrelle_19990101_000000.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PurgeLogFilesTest,
    ::testing::Values(
        PurgeCase{"CountOneTakesTheOldest", 1,
                  {"Other_1.log", "Pfx_2.log", "Pfx_3.log", "Vantrelle_1.log"}},
        PurgeCase{"NoLimitTakesEveryOneButTheFileOpen", 0, {"Other_1.log", "Vantrelle_1.log"}}),
    CaseName());

// Without settings the purge looks where the file went before them: "Vantrelle" files in the
// default directory.
TEST_F(LogFileTest, PurgeWithoutSettingsTakesTheDefaultPrefixInTheDefaultDirectory) {
  const fs::path defaultDir = DefaultLogDir();
  ASSERT_FALSE(defaultDir.empty());
  fs::create_directories(defaultDir);
  const std::vector<std::string> aged = {"Vantrelle_19990101_000000.log",
                                         "Pfx_19990101_000000.log"};
  MakeAged(defaultDir, aged);
  for (const std::string& strName : aged) m_cleanUp.push_back(defaultDir / strName);
  Open();
  Window().PurgeLogFiles(1);
  ASSERT_TRUE(WaitUntil([&] { return !Access::PurgeRunning(Window()); }));
  EXPECT_FALSE(fs::exists(defaultDir / aged[0]));
  EXPECT_TRUE(fs::exists(defaultDir / aged[1]));
  EXPECT_TRUE(fs::exists(platform::ToUtf8(Window().GetLogFilePath())));
}

}  // namespace
