// The log window's life through a real window: the directories SetLogPath settles, CreateDir, the
// settings read at construction and start-up, the banner, auto-hide and sizing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QWidget>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/LocalTime.h"
#include "platform/WideFormat.h"
#include "tests/support/CaseName.h"
#include "tests/window/LogWindowFixture.h"

namespace {

namespace fs = std::filesystem;
using logwindowtest::Access;
using logwindowtest::LogWindowTest;

// The link under /proc/self names the running binary itself, so the result depends neither on the
// working directory nor on how the program was started.
fs::path ExecutableDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }
std::string ExecutableName() { return fs::read_symlink("/proc/self/exe").filename(); }

// The value is copied into a string because a later setenv may invalidate the pointer getenv
// returned. An unset variable gives nullopt, which keeps it apart from one set to an empty text.
std::optional<std::string> EnvValue(const char* szName) {
  const char* szValue = std::getenv(szName);
  return szValue ? std::optional<std::string>(szValue) : std::nullopt;
}

// A variable that was unset before is removed again rather than set to an empty text, so later
// tests in the same process find the environment as it was.
void RestoreEnv(const char* szName, const std::optional<std::string>& strValue) {
  if (strValue) {
    ::setenv(szName, strValue->c_str(), 1);
  } else {
    ::unsetenv(szName);
  }
}

// The separator is added unconditionally, so dir has to come without one at its end. Callers
// append relative parts such as "../../Config/" directly to the result.
CString DirText(const fs::path& dir) { return platform::FromUtf8(dir.string() + "/"); }

// Every entry below root, relative, directories ending in "/", sorted.
std::vector<std::string> ListTree(const fs::path& root) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // Paths are relative to root, so expectations can be written without the random part of a
    // temporary directory.
    entries.push_back(fs::relative(entry.path(), root).string() +
                      (entry.is_directory() ? "/" : ""));
  }
  // Directory iteration has no defined order; sorting makes the list comparable with a literal
  // one. A list expected by a test has to be in this byte order too, as in "a/", "a/b/", "a/b/c/".
  std::sort(entries.begin(), entries.end());
  return entries;
}

// True if strPath is strDir followed by nothing but szProgram, "_", eight digits, "_", six digits
// and ".log". regex_match has to consume the whole rest, so a further directory level or a suffix
// fails. The digits are checked for their number, not for being a real date. szProgram goes into
// the pattern unescaped, so it should hold no regex characters.
bool MatchesLogFileName(const CString& strPath, const CString& strDir, const char* szProgram) {
  if (!strPath.starts_with(strDir)) return false;
  return std::regex_match(platform::ToUtf8(strPath.substr(strDir.size())),
                          std::regex(std::string(szProgram) + R"(_\d{8}_\d{6}\.log)"));
}

// --- Directories ---------------------------------------------------------------------------------

TEST_F(LogWindowTest, ExistingDirectoriesAreKeptWithASeparatorAdded) {
  // Path() is passed here instead of Dir(), so the separator at the end of the expected texts has
  // to come from the window.
  Window().SetLogPath(platform::FromUtf8(m_logDir.Path().string()),
                      platform::FromUtf8(m_configDir.Path().string()));
  TakeEngineFile();
  EXPECT_EQ(Access::LogFolder(Window()), m_logDir.Dir());
  EXPECT_EQ(Access::ConfigDir(Window()), m_configDir.Dir());
  // The window only names its own log file; the engine writes elsewhere.
  EXPECT_TRUE(MatchesLogFileName(Access::LogFilePath(Window()), m_logDir.Dir(), "Host"));
  EXPECT_TRUE(ListTree(m_logDir.Path()).empty());
  EXPECT_TRUE(Window().IsWindowVisible());
}

struct FallbackCase {
  const char* szName;
  // The directory named here is not created before the call, so the window meets a path that does
  // not exist.
  const char* szLogDir;     // below a fresh directory; null: empty text
  const char* szConfigDir;  // likewise
};

class ExecutableFallbackTest : public LogWindowTest,
                               public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(ExecutableFallbackTest, DirectoriesFallBackBesideTheExecutable) {
  const fs::path configFallback = ExecutableDir() / "../../Config";
  // The tree the tests run from may already have this directory. That it was not created can be
  // checked only if it was absent before the call.
  const bool bConfigExisted = fs::exists(configFallback);
  // A null gives an empty text, anything else a path below the fixture's fresh directory, such as
  // its path followed by "no/log/".
  const auto Argument = [](const TempDir& dir, const char* szBelow) {
    return szBelow ? dir.Dir() + platform::FromUtf8(szBelow) : CString();
  };
  // Takes the place of the fixture's window. With an empty name the program name becomes
  // "Default", which the log file's name then starts with, where the fixture's own window gives
  // "Host".
  m_pWindow = std::make_unique<CDlgLogWindow>(L"", nullptr);
  Window().SetLogPath(Argument(m_logDir, GetParam().szLogDir),
                      Argument(m_configDir, GetParam().szConfigDir));
  TakeEngineFile();

  const CString strExeDir = DirText(ExecutableDir());
  EXPECT_EQ(Access::LogFolder(Window()), strExeDir + L"Log/");
  EXPECT_TRUE(fs::is_directory(ExecutableDir() / "Log"));
  // The text keeps its "../../" as it stands, so it is compared as text and not as a normalized
  // path.
  EXPECT_EQ(Access::ConfigDir(Window()), strExeDir + L"../../Config/");
  if (!bConfigExisted) {
    EXPECT_FALSE(fs::exists(configFallback)) << "never created";
  }
  EXPECT_TRUE(ListTree(m_logDir.Path()).empty()) << "a missing directory is replaced, not made";
  EXPECT_TRUE(ListTree(m_configDir.Path()).empty());
  EXPECT_EQ(Access::ProgramName(Window()), L"Default");
  EXPECT_TRUE(MatchesLogFileName(Access::LogFilePath(Window()), strExeDir + L"Log/", "Default"));
}

INSTANTIATE_TEST_SUITE_P(Arguments, ExecutableFallbackTest,
                         ::testing::Values(FallbackCase{"EmptyTexts", nullptr, nullptr},
                                           FallbackCase{"MissingDirectories", "no/log/",
                                                        "no-config"}),
                         CaseName());

// A library loaded from <tree>/Prog/Sys/Bin, as the module the fallbacks start from.
class ModuleFallbackTest : public LogWindowTest {
 protected:
  // The library is copied into a temporary tree so that "beside the module" and "two levels above
  // it" both lie inside that tree and can be inspected. The base set-up runs first. canonical()
  // removes symbolic links from the temporary path, so the expected texts are built on the real
  // location. If loading fails, the fatal assertion keeps the test body from running, but TearDown
  // still runs.
  void SetUp() override {
    LogWindowTest::SetUp();
    m_bin = fs::canonical(m_tree.Path()) / "Prog" / "Sys" / "Bin";
    fs::create_directories(m_bin);
    fs::copy_file(QUORINLOG_TEST_MODULE, m_bin / "libQuorinLog.so");
    m_hModule = ::dlopen((m_bin / "libQuorinLog.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_hModule, nullptr) << ::dlerror();
  }
  // The base teardown goes first, so the module handle given to the window stays valid until that
  // is done. The handle is null if the library could not be loaded, and dlclose must not be called
  // on it then.
  void TearDown() override {
    LogWindowTest::TearDown();
    if (m_hModule) ::dlclose(m_hModule);
  }

  // The module has to be set before SetLogPath, because that call settles the directories, and a
  // second one changes nothing. On this platform the handle from dlopen serves as the HINSTANCE.
  void OpenWithEmptyDirectories() {
    Window().SetDLLInstance(static_cast<HINSTANCE>(m_hModule));
    Window().SetLogPath(L"", L"");
    TakeEngineFile();
  }

  TempDir m_tree;
  fs::path m_bin;
  void* m_hModule = nullptr;
};

TEST_F(ModuleFallbackTest, BothDirectoriesStartFromTheModule) {
  OpenWithEmptyDirectories();
  EXPECT_EQ(Window().GetDLLInstance(), static_cast<HINSTANCE>(m_hModule));
  EXPECT_EQ(Access::LogFolder(Window()), DirText(m_bin / "Log"));
  EXPECT_TRUE(fs::is_directory(m_bin / "Log")) << "the log directory fallback is created";
  // From <tree>/Prog/Sys/Bin/ the two steps up lead to <tree>/Prog/Config. Unlike the log
  // directory, this one is named but not created, as the last check shows.
  EXPECT_EQ(Access::ConfigDir(Window()), DirText(m_bin) + L"../../Config/");
  EXPECT_FALSE(fs::exists(m_tree.Path() / "Prog" / "Config"));
}

// Where nothing can be made beside the module (here a file named "Log" is in the way, which stops
// root too), the log directory is the one the engine would choose for the executable.
TEST_F(ModuleFallbackTest, UnusableLogBesideTheModuleGivesWayToTheStateDirectory) {
  WriteWholeFile(m_bin / "Log", "x");
  TempDir state;
  // The variable belongs to the whole process, so its old value is kept and put back as soon as
  // the directories are settled, ahead of the checks.
  const std::optional<std::string> strSaved = EnvValue("XDG_STATE_HOME");
  ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
  OpenWithEmptyDirectories();
  RestoreEnv("XDG_STATE_HOME", strSaved);

  const fs::path expected = state.Path() / "QuorinLog" / ExecutableName() / "Log";
  EXPECT_EQ(Access::LogFolder(Window()), DirText(expected));
  EXPECT_TRUE(fs::is_directory(expected));
  // The file in the way must survive: the fallback goes round it and does not replace it.
  EXPECT_TRUE(fs::is_regular_file(m_bin / "Log"));
  EXPECT_TRUE(MatchesLogFileName(Access::LogFilePath(Window()), DirText(expected), "Host"));
}

TEST_F(ModuleFallbackTest, SettingsComeFromTheConfigFolderTwoLevelsAboveTheModule) {
  // The window does not create this directory, so it has to be there before the start. Both values
  // written differ from the defaults, no time stamp and mask 255, so seeing them proves that this
  // file was read.
  fs::create_directories(m_tree.Path() / "Prog" / "Config");
  WriteWholeFile(m_tree.Path() / "Prog" / "Config" / "QuorinLog.ini",
                 "[General]\nPrefix Time Stamp=1\nLOG_LEVEL=7\n");
  OpenWithEmptyDirectories();
  EXPECT_TRUE(Access::PrefixTimeStamp(Window()));
  EXPECT_EQ(Access::LevelMask(Window()), 7u);
}

TEST_F(LogWindowTest, SecondSetLogPathChangesNothing) {
  Open();
  const HWND hWnd = Window().GetSafeHwnd();
  TempDir other;
  // Settings that would show if the second call read them: the prefix would turn on and the mask
  // would go from 255 to 7.
  WriteWholeFile(other.Path() / "QuorinLog.ini", "[General]\nPrefix Time Stamp=1\nLOG_LEVEL=7\n");
  Window().SetLogPath(other.Dir(), other.Dir());
  EXPECT_EQ(Window().GetSafeHwnd(), hWnd);
  EXPECT_EQ(Access::LogFolder(Window()), m_logDir.Dir());
  EXPECT_EQ(Access::ConfigDir(Window()), m_configDir.Dir());
  EXPECT_FALSE(Access::PrefixTimeStamp(Window()));
  EXPECT_EQ(Access::LevelMask(Window()), 255u);
  EXPECT_EQ(PaneText().size(), m_nBannerLength) << "no second banner";
}

// --- CreateDir -----------------------------------------------------------------------------------

struct CreateDirCase {
  const char* szName;
  std::vector<std::string> vecBefore;  // directories, or a file where the name has no "/" at the end
  const char* szPath;
  // The complete tree afterwards, in the order ListTree sorts it, so a level made by mistake fails
  // the comparison as well as a missing one.
  std::vector<std::string> vecAfter;
};

class CreateDirTest : public LogWindowTest,
                      public ::testing::WithParamInterface<CreateDirCase> {};

// The window is not opened here: CreateDir works on a window that has not been through SetLogPath.
// Entries of vecBefore are made in their order, so a directory has to precede the file placed in
// it, as "a/" does "a/f".
TEST_P(CreateDirTest, CreatesEveryMissingLevel) {
  for (const std::string& strEntry : GetParam().vecBefore) {
    if (strEntry.ends_with('/')) {
      fs::create_directories(m_logDir.Path() / strEntry);
    } else {
      WriteWholeFile(m_logDir.Path() / strEntry, "x");
    }
  }
  Window().CreateDir(m_logDir.Dir() + platform::FromUtf8(GetParam().szPath));
  EXPECT_EQ(ListTree(m_logDir.Path()), GetParam().vecAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreateDirTest,
    ::testing::Values(
        CreateDirCase{"ExistingPathCreatesNothing", {"a/b/"}, "a/b", {"a/", "a/b/"}},
        CreateDirCase{"TwoLevelsBelowAnExistingOne", {"a/"}, "a/b/c", {"a/", "a/b/", "a/b/c/"}},
        CreateDirCase{"TrailingSeparator", {}, "a/b/", {"a/", "a/b/"}},
        // The first level that cannot be made makes the deeper ones fail too, without notice.
        CreateDirCase{"AFileInTheWayStopsTheDeeperLevels", {"a/", "a/f"}, "a/f/g/h", {"a/", "a/f"}}),
    CaseName());

// --- Settings and the banner ---------------------------------------------------------------------

TEST_F(LogWindowTest, DisplayModeStartsFromTheRootSettingsAndIsReadFromTheConfigDirAtStartUp) {
  if (fs::exists("/QuorinLog.ini")) GTEST_SKIP() << "a settings file at the root sets the start";
  // The file goes to the fixture's config directory, which the window learns of only through
  // Open(). That is why the prefix is still off right after this line and on after the start.
  WriteSettings("Prefix Time Stamp=1\n");
  EXPECT_FALSE(Access::PrefixTimeStamp(Window()));
  Window().Printf(L"%s", L"numbered before the start");
  EXPECT_EQ(Access::PrintCount(Window()), 1);
  Open();
  EXPECT_TRUE(Access::PrefixTimeStamp(Window()));
}

// Runs through three banners: the one from Open() and one for each Initialize. The settings file
// is rewritten before each Initialize, so "one" is numbered, "two" carries a time stamp and
// "three" is numbered again. Each wait lets a line reach the pane before the mode changes.
TEST_F(LogWindowTest, InitializeReadsTheDisplayModeAgainAndNumberingContinues) {
  Open();
  const std::wstring strBanner = PaneText();
  const CString strPath = m_logDir.Dir() + L"again.log";
  Window().Printf(L"%s", L"one\n");
  ASSERT_TRUE(WaitForPrintedEnd(L"one\n"));
  WriteSettings("Prefix Time Stamp=1\n");
  Window().Initialize(strPath);
  EXPECT_EQ(Access::LogFilePath(Window()), strPath);
  Window().Printf(L"%s", L"two\n");
  ASSERT_TRUE(WaitForPrintedEnd(L"two\n"));
  WriteSettings("Prefix Time Stamp=0\n");
  Window().Initialize(strPath);
  Window().Printf(L"%s", L"three\n");
  ASSERT_TRUE(WaitForPrintedEnd(L"three\n"));

  const std::wstring strPrinted = Printed();
  // The first 56 characters of the banner are its row of 55 stars and the line feed. Printed()
  // leaves out the first banner, so the first match is where the second one starts.
  const std::size_t nSecondBanner = strPrinted.find(strBanner.substr(0, 56));
  ASSERT_NE(nSecondBanner, std::wstring::npos);
  EXPECT_EQ(strPrinted.substr(0, nSecondBanner), L"[000001]:\t one\n");
  // The stamped line has to stand between the closing row of the second banner and the opening row
  // of the third.
  EXPECT_TRUE(std::regex_search(platform::ToUtf8(strPrinted),
                                std::regex(R"(\*\n\[\d\d:\d\d:\d\d\.\d\d\d\]:\t two\n\*{55}\n)")))
      << platform::ToUtf8(strPrinted);
  // "three" gets number 2, not 3: a line with a time stamp uses up no number, and Initialize does
  // not reset the count.
  EXPECT_TRUE(strPrinted.ends_with(L"*\n[000002]:\t three\n")) << platform::ToUtf8(strPrinted);
}

TEST_F(LogWindowTest, BannerOpensThePaneAndTheEngineFile) {
  // The clock is read on both sides of the start-up because a second may pass during it. The
  // banner has to equal one of the two readings in full, so a mixture of old and new fields fails.
  const SYSTEMTIME stBefore = platform::GetLocalTime();
  Open();
  const SYSTEMTIME stAfter = platform::GetLocalTime();

  const std::string strStars = R"(\*{55}\n)";
  const std::regex banner(strStars + R"(Year:(\d+),\tMonth:(\d+),\tDay:(\d+)\n)" +
                          R"(Hour:(\d{4}),\tMinute:(\d+),\tSecond:(\d+)\n)" +
                          R"(Format: \(Current time\)  a printed message\n)" + strStars);
  const std::string strPane = platform::ToUtf8(PaneText());
  std::smatch match;
  ASSERT_TRUE(std::regex_match(strPane, match, banner)) << strPane;
  // Year, month and day, hour, minute and second, without leading zeros but for the hour's four
  // digits; the clock is read once during the start-up.
  const auto Fields = [](const SYSTEMTIME& st) {
    return std::vector<std::string>{
        std::to_string(st.wYear),   std::to_string(st.wMonth),
        std::to_string(st.wDay),    platform::ToUtf8(platform::Format(L"%04d", st.wHour)),
        std::to_string(st.wMinute), std::to_string(st.wSecond)};
  };
  const std::vector<std::string> shown(match.begin() + 1, match.end());
  EXPECT_TRUE(shown == Fields(stBefore) || shown == Fields(stAfter)) << strPane;

  // The same five texts reach the engine at the information level.
  const std::string strFile = CloseAndReadEngineFile();
  std::vector<std::string> logged;
  // The marker is ten characters long: two spaces, "INFO" and four spaces of padding. The text
  // therefore starts at nAt + 10 and is taken up to and including its line feed.
  for (std::size_t nAt = strFile.find("  INFO    "); nAt != std::string::npos;
       nAt = strFile.find("  INFO    ", nAt + 1)) {
    const std::size_t nText = nAt + 10;
    logged.push_back(strFile.substr(nText, strFile.find('\n', nText) + 1 - nText));
  }
  std::vector<std::string> expected;
  std::istringstream lines(strPane);
  // getline drops the pane's LF, and the file ends its lines with CR LF, so that pair is added to
  // each expected text.
  for (std::string strLine; std::getline(lines, strLine);) expected.push_back(strLine + "\r\n");
  EXPECT_EQ(logged, expected);
}

struct LevelCase {
  const char* szName;
  const char* szSettings;
  // A sum of level bits. Debug is 8 and information is 64, so 7 = 1 + 2 + 4 passes neither, while
  // 255 has both.
  UINT nMask;
  bool bPrintfLogged;  // every Printf is logged at the debug level
  bool bBannerLogged;  // the banner at the information level
};

class LevelMaskTest : public LogWindowTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelMaskTest, PaneShowsEveryLineWhateverTheLogKeeps) {
  WriteSettings(GetParam().szSettings);
  Open();
  EXPECT_EQ(Access::LevelMask(Window()), GetParam().nMask);
  Window().Printf(L"%s", L"plain\n");
  // The cast to int picks the form that takes an error number, not a level. The value 64 becomes a
  // prefix with the number and its name, and the line is still logged at the debug level, which is
  // why three debug lines are expected below.
  Window().Printf(static_cast<int>(LOGLEVEL_INFO), L"%s", L"coded");
  Window().Printf(CString(L"text\n"));
  ASSERT_TRUE(WaitForPrintedEnd(L"[000003]:\t text\n")) << platform::ToUtf8(Printed());
  EXPECT_EQ(Printed(),
            L"[000001]:\t plain\n[000002]:\t[(Error No = 64, Reason = LOGLEVEL_INFO] coded\n"
            L"[000003]:\t text\n");

  const std::string strFile = CloseAndReadEngineFile();
  // Counts occurrences in the engine's file. The markers include the padding around the level
  // column, so the "LOGLEVEL_INFO" inside the second message is not taken for an information line.
  const auto Count = [&](const std::string& strWhat) {
    std::size_t nCount = 0;
    for (std::size_t nAt = strFile.find(strWhat); nAt != std::string::npos;
         nAt = strFile.find(strWhat, nAt + 1)) {
      ++nCount;
    }
    return nCount;
  };
  EXPECT_EQ(Count("  DEBUG   "), GetParam().bPrintfLogged ? 3u : 0u) << strFile;
  EXPECT_EQ(Count("  INFO    "), GetParam().bBannerLogged ? 5u : 0u) << strFile;
  if (GetParam().bPrintfLogged) {
    EXPECT_NE(strFile.find("DEBUG   [(Error No = 64, Reason = LOGLEVEL_INFO] coded"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Masks, LevelMaskTest,
    ::testing::Values(LevelCase{"NoKeyPassesAll", "", 255, true, true},
                      LevelCase{"SevenKeepsEveryPrintfOut", "LOG_LEVEL=7\n", 7, false, false},
                      LevelCase{"DebugBitOnly", "LOG_LEVEL=8\n", 8, true, false},
                      LevelCase{"InfoBitOnly", "LOG_LEVEL=64\n", 64, false, true}),
    CaseName());

// --- Auto-hide -----------------------------------------------------------------------------------

constexpr std::chrono::seconds kHideDeadline{15};

// Returns false if the window is still visible when the timeout ends. Messages are pumped while
// waiting because hiding depends on a timer, which a plain sleep would not serve. The default
// deadline of 15 s is well above the longest delay of 5 s.
bool WaitHidden(CWnd& wnd, std::chrono::milliseconds timeout = kHideDeadline) {
  return platform::ui::PumpMessagesUntil([&] { return !wnd.IsWindowVisible(); }, timeout);
}

struct ConcealCase {
  const char* szName;
  const char* szSettings;
  std::chrono::milliseconds delay;
};

class AutoHideTest : public LogWindowTest, public ::testing::WithParamInterface<ConcealCase> {};

TEST_P(AutoHideTest, ShownWindowHidesOnceItsDelayHasPassedNeverEarlier) {
  WriteSettings(GetParam().szSettings);
  // Taken before Open(), so the countdown cannot have begun earlier than the measurement and the
  // lower bound holds however long the start-up takes.
  const auto tStart = std::chrono::steady_clock::now();
  Open();
  EXPECT_TRUE(Window().IsWindowVisible());
  EXPECT_TRUE(WaitHidden(Window()));
  EXPECT_GE(std::chrono::steady_clock::now() - tStart, GetParam().delay);
  EXPECT_TRUE(Window().GetSafeHwnd()) << "hidden, not destroyed";
}

INSTANTIATE_TEST_SUITE_P(
    Delays, AutoHideTest,
    ::testing::Values(
        ConcealCase{"ShortDelay", "Auto Conceal Time=50\n", std::chrono::milliseconds(50)},
        ConcealCase{"NoKeyMeansFiveSeconds", "", std::chrono::milliseconds(5000)},
        ConcealCase{"LongerDelayIsCutToFiveSeconds", "Auto Conceal Time=20000\n",
                    std::chrono::milliseconds(5000)}),
    CaseName());

TEST_F(LogWindowTest, HiddenWindowKeepsItsLinesAndHidesAgainWhenShown) {
  WriteSettings("Auto Conceal Time=50\n");
  Open();
  Window().Printf(L"%s", L"before\n");
  ASSERT_TRUE(WaitHidden(Window()));
  // Printed while the window is hidden: the line still reaches the pane and takes the next number.
  Window().Printf(L"%s", L"after\n");
  ASSERT_TRUE(WaitForPrintedEnd(L"after\n"));
  EXPECT_EQ(Printed(), L"[000001]:\t before\n[000002]:\t after\n");

  Window().ShowWindow(SW_SHOW);
  // The first countdown has already run out, so the window shown again is given a new one.
  Window().HideAfterMilliSec(100);
  EXPECT_TRUE(Window().IsWindowVisible());
  EXPECT_TRUE(WaitHidden(Window()));
}

struct RearmCase {
  const char* szName;
  int nDelay;
  // If false, the test checks just that the window is still visible after the first 500 ms and
  // does not wait for it to hide.
  bool bHides;  // within the deadline
};

class HideAfterTest : public LogWindowTest, public ::testing::WithParamInterface<RearmCase> {};

TEST_P(HideAfterTest, NewDelayReplacesThePendingOne) {
  WriteSettings("Auto Conceal Time=50\n");
  Open();
  Window().HideAfterMilliSec(GetParam().nDelay);
  // The 50 ms countdown is gone; the new one runs from here.
  EXPECT_FALSE(WaitHidden(Window(), std::chrono::milliseconds(500)));
  if (GetParam().bHides) {
    EXPECT_TRUE(WaitHidden(Window()));
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, HideAfterTest,
                         ::testing::Values(RearmCase{"AboveFiveSecondsIsCut", 60000, true},
                                           RearmCase{"NegativeIsAVeryLongDelay", -1, false}),
                         CaseName());

// --- Sizing --------------------------------------------------------------------------------------

TEST_F(LogWindowTest, PaneCoversTheClientAreaAfterAResize) {
  Open();
  // A client rectangle starts at 0,0, so its right and bottom are the width and height the pane
  // has to match.
  const auto PaneCoversClientArea = [&] {
    CRect rcClient;
    Window().GetClientRect(&rcClient);
    return Access::Pane(Window()).GetWidget()->geometry() ==
           QRect(0, 0, rcClient.right, rcClient.bottom);
  };
  EXPECT_TRUE(PaneCoversClientArea());
  Window().MoveWindow(20, 20, 640, 200);
  // The new size may arrive only after messages are handled, so the check is repeated. The pane
  // already covered the client area before the move; the bound on the height keeps that old state
  // from passing, since a window 200 high has a client area below 300. The width check rules out
  // an empty rectangle.
  EXPECT_TRUE(uitest::WaitFor([&] {
    CRect rcClient;
    Window().GetClientRect(&rcClient);
    return rcClient.right > 0 && rcClient.bottom < 300 && PaneCoversClientArea();
  }));
}

}  // namespace
