/*
 * Runs the engine's purge of old log files against small directories of entries with known ages
 * and checks by name which entries remain. Each test fills a temporary directory, calls StartPurge
 * on an engine and compares a sorted listing with the names expected to stay. The purge works in
 * the background after StartPurge returns, so a test has to wait for its end before the listing
 * means anything. A table covers the count, the prefix and symbolic links; separate tests cover
 * directory texts, equal times, path length, the engine's own file, overlapping purges and
 * shutdown.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Entries with last-write times one minute apart, in the order given: the first is the oldest. A
// name ending in "/" is a directory, "name@target" a symbolic link to target with a time of its
// own, any other name a file.
void MakeAged(const fs::path& dir, const std::vector<std::string>& names) {
  // A day back puts the times in the past: the fifth of five names is only 240 seconds younger
  // than the first, so a file made during the test is younger than them all.
  const std::time_t base = std::time(nullptr) - 24 * 60 * 60;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string strName = names[i];
    if (const std::size_t nAt = strName.find('@'); nAt != std::string::npos) {
      fs::create_symlink(strName.substr(nAt + 1), dir / strName.substr(0, nAt));
      strName.resize(nAt);
    } else if (strName.back() == '/') {
      fs::create_directory(dir / strName);
    } else {
      WriteWholeFile(dir / strName, "x");
    }
    const timespec time{base + static_cast<std::time_t>(i) * 60, 0};
    const timespec times[2] = {time, time};
    // Times are set last because writing a file renews its time. Without AT_SYMLINK_NOFOLLOW the
    // call would age the link's target instead, and fail on a dangling link.
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / strName).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
}

// Directory order is unspecified, hence the sort. Names come back bare: an entry made as
// "App_0.log/" or "App_0.log@Dir" is listed as "App_0.log".
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// This cannot pass before the purge has begun: the engine already counts as running one when
// StartPurge returns, which StartEndlessPurge asserts.
bool WaitPurgeEnded(CLogEngine& engine) {
  return WaitUntil([&] { return !CLogEngineTestAccess::PurgeRunning(engine); });
}

const std::vector<std::string> kFiveApp = {"App_1.log", "App_2.log", "App_3.log", "App_4.log",
                                           "App_5.log"};

struct PurgeCase {
  const char* szName;
  std::vector<std::string> files;  // oldest first, as MakeAged makes them
  // Limits attempts, not successful deletions; zero or less means no limit.
  int nCount;
  const wchar_t* szPrefix;         // null: every prefix
  std::vector<std::string> left;   // sorted
};

class PurgeTest : public ::testing::TestWithParam<PurgeCase> {};

TEST_P(PurgeTest, DeletesTheOldestMatchingFilesFirst) {
  const PurgeCase& c = GetParam();
  TempDir dir;
  MakeAged(dir.Path(), c.files);
  CLogEngine engine(4);
  engine.StartPurge(c.nCount, c.szPrefix, dir.Dir().c_str());
  ASSERT_TRUE(WaitPurgeEnded(engine));
  EXPECT_EQ(Listing(dir.Path()), c.left);
}

// A name matches when the prefix, an underscore and later ".log" appear in it, so App takes
// App_X_20240101_120000.log but not Application_1.log. Counting by attempts, the case with count 2
// and the link App_0.log spends one on the link and one on App_1.log, and App_2.log stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurgeTest,
    ::testing::Values(
        PurgeCase{"CountTwoKeepsTheThreeYoungest", kFiveApp, 2, L"App",
                  {"App_3.log", "App_4.log", "App_5.log"}},
        PurgeCase{"CountZeroDeletesAll", kFiveApp, 0, L"App", {}},
        PurgeCase{"CountMinusOneDeletesAll", kFiveApp, -1, L"App", {}},
        // The oldest entry is a matching directory: every attempt is spent on it.
        PurgeCase{"UndeletableOldestSpendsTheCount",
                  {"App_0.log/", "App_1.log", "App_2.log"}, 3, L"App",
                  {"App_0.log", "App_1.log", "App_2.log"}},
        // Without a limit the purge ends at the first attempt that fails.
        PurgeCase{"UndeletableOldestEndsAnUnlimitedPurge",
                  {"App_1.log", "App_0.log/", "App_2.log"}, 0, L"App",
                  {"App_0.log", "App_2.log"}},
        PurgeCase{"PrefixMatchesLongerPrefixesWithAnUnderscore",
                  {"App_20240101_120000.log", "App_X_20240101_120000.log", "Application_1.log",
                   "Other_1.log"},
                  0, L"App", {"Application_1.log", "Other_1.log"}},
        PurgeCase{"NoPrefixMatchesEveryLogWithAnUnderscore",
                  {"App_1.log", "Other_2.log", "notes.log", "App_3.txt"}, 0, nullptr,
                  {"App_3.txt", "notes.log"}},
        PurgeCase{"PatternCharactersOfOtherToolsAreLiteral",
                  {"A[p]_1.log", "Ap_1.log"}, 0, L"A[p]", {"Ap_1.log"}},
        // A matching link goes as a link and spends one attempt; the file it names stays.
        PurgeCase{"SymlinkGoesAsALinkAndCounts",
                  {"App_0.log@App_3.log", "App_1.log", "App_2.log", "App_3.log"}, 2, L"App",
                  {"App_2.log", "App_3.log"}},
        PurgeCase{"SymlinkTargetOutsideThePatternStays",
                  {"Target.txt", "App_0.log@Target.txt", "App_1.log"}, 0, L"App", {"Target.txt"}},
        PurgeCase{"SymlinkToADirectoryGoesAsALink",
                  {"Dir/", "App_0.log@Dir", "App_1.log"}, 0, L"App", {"Dir"}},
        PurgeCase{"DanglingSymlinkGoes",
                  {"App_0.log@Missing.txt", "App_1.log"}, 0, L"App", {}},
        // The link's own time counts, not that of the older file it names.
        PurgeCase{"SymlinkIsAsOldAsTheLinkItself",
                  {"Old.txt", "App_1.log", "App_2.log@Old.txt"}, 1, L"App",
                  {"App_2.log", "Old.txt"}},
        // Its wide path would name no entry: the name is passed over and spends no attempt.
        PurgeCase{"NameThatIsNotUtf8IsPassedOverUncounted",
                  {"App_\xff.log", "App_1.log", "App_2.log", "App_3.log"}, 2, L"App",
                  {"App_3.log", "App_\xff.log"}}),
    CaseName());

TEST(Purge, DirectoryWithoutSeparatorAndEmptyDirectory) {
  TempDir dir;
  MakeAged(dir.Path(), {"App_1.log", "App_2.log"});
  CLogEngine engine(4);
  engine.StartPurge(1, L"App", platform::FromUtf8(dir.Path().string()).c_str());  // no separator
  ASSERT_TRUE(WaitPurgeEnded(engine));
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"App_2.log"});

  // An empty directory text means the current directory.
  const fs::path previous = fs::current_path();
  // The current directory belongs to the whole process, so it is put back only after the wait; the
  // result then does not depend on when the purge resolves the empty text.
  fs::current_path(dir.Path());
  engine.StartPurge(1, L"App", L"");
  ASSERT_TRUE(WaitPurgeEnded(engine));
  fs::current_path(previous);
  EXPECT_TRUE(Listing(dir.Path()).empty());
}

TEST(Purge, EqualTimesGoInTheOrderTheDirectoryListsThem) {
  TempDir dir;
  MakeAged(dir.Path(), {"App_a.log", "App_b.log"});
  fs::last_write_time(dir.Path() / "App_b.log", fs::last_write_time(dir.Path() / "App_a.log"));
  std::string strFirstListed;
  DIR* pDir = ::opendir(dir.Path().c_str());
  // The order is the file system's own, neither by name nor by creation, so the test asks for it.
  // Nothing is added or removed before the purge starts, which keeps the answer valid.
  while (const dirent* pEntry = ::readdir(pDir)) {
    if (pEntry->d_name[0] != '.') {
      strFirstListed = pEntry->d_name;
      break;
    }
  }
  ::closedir(pDir);

  CLogEngine engine(4);
  engine.StartPurge(1, L"App", dir.Dir().c_str());
  ASSERT_TRUE(WaitPurgeEnded(engine));
  const auto left = Listing(dir.Path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0], strFirstListed);
}

// The path of the oldest file with its terminator must fit 260 characters.
TEST(Purge, OldestPathOf259CharactersGoesAndOf260EndsThePurge) {
  TempDir dir;
  const std::string strBase = dir.Path().string() + "/";
  // Keeps the subtraction in nameOfPathLength from wrapping below zero.
  ASSERT_LT(strBase.size() + 20, 250u);
  const auto nameOfPathLength = [&](std::size_t nLength) {
    // The 8 is "App_" plus ".log". With a base of 20 characters, a path of 259 needs 231 times
    // 'n': 20 + 4 + 231 + 4.
    return "App_" + std::string(nLength - strBase.size() - 8, 'n') + ".log";
  };
  CLogEngine engine(4);

  MakeAged(dir.Path(), {nameOfPathLength(259), "App_young.log"});
  engine.StartPurge(1, L"App", dir.Dir().c_str());
  ASSERT_TRUE(WaitPurgeEnded(engine));
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"App_young.log"});

  fs::remove(dir.Path() / "App_young.log");
  const std::string strLonger = nameOfPathLength(260);
  MakeAged(dir.Path(), {strLonger, "App_young.log"});
  // With no limit on the count, the survival of App_young.log shows that the purge ended at the
  // long path rather than running out of attempts.
  engine.StartPurge(0, L"App", dir.Dir().c_str());
  ASSERT_TRUE(WaitPurgeEnded(engine));
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{strLonger, "App_young.log"}));
}

TEST(Purge, EnginesOwnOpenLogFileIsNeverDeleted) {
  TempDir dir;
  MakeAged(dir.Path(), {"Vantrelle_20200101_000000.log", "Vantrelle_20200101_000001.log"});
  CLogEngine engine(4);
  ASSERT_TRUE(engine.OpenLogFile(L"Vantrelle", dir.Dir().c_str()));
  // The name carries the time of opening, so it has to be asked for.
  const std::string strOwn = platform::ToUtf8(CLogEngineTestAccess::FileName(engine));
  // Five attempts for three matching files: the count is not what spares the open one.
  engine.StartPurge(5, L"Vantrelle", dir.Dir().c_str());
  ASSERT_TRUE(WaitPurgeEnded(engine));
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{strOwn});
}

// A purge held busy for good: its oldest entry cannot go and its count is all but unlimited.
void StartEndlessPurge(CLogEngine& engine, const TempDir& dir) {
  // A directory matches the pattern but cannot be deleted as a file. The count must be positive,
  // since an unlimited purge would end at this first failure.
  MakeAged(dir.Path(), {"App_0.log/"});
  engine.StartPurge(INT_MAX, L"App", dir.Dir().c_str());
  ASSERT_TRUE(CLogEngineTestAccess::PurgeRunning(engine));
}

TEST(Purge, SecondPurgeWhileOneRunsChangesNothingAndOneAfterItStarts) {
  TempDir busy, other;
  MakeAged(other.Path(), {"App_1.log"});
  {
    CLogEngine engine(4);
    StartEndlessPurge(engine, busy);
    // Unlimited and with a matching file, this purge would empty the directory if it were started.
    engine.StartPurge(0, L"App", other.Dir().c_str());
    EXPECT_EQ(Listing(other.Path()), std::vector<std::string>{"App_1.log"});
  }  // destruction stops the endless purge and waits for it

  CLogEngine engine(4);
  // The prefix matches nothing, so this purge ends with App_1.log intact, and the next one shows
  // that a finished purge makes room for another.
  engine.StartPurge(1, L"None", other.Dir().c_str());
  ASSERT_TRUE(WaitPurgeEnded(engine));
  engine.StartPurge(1, L"App", other.Dir().c_str());
  ASSERT_TRUE(WaitPurgeEnded(engine));
  EXPECT_TRUE(Listing(other.Path()).empty());
}

TEST(Purge, NoPurgeStartsOnceTheEngineStops) {
  TempDir dir;
  MakeAged(dir.Path(), {"App_1.log"});
  CLogEngine engine(4);
  CLogEngineTestAccess::StopWriter(engine);
  engine.StartPurge(0, L"App", dir.Dir().c_str());
  // No wait is needed: an accepted purge would already count as running here.
  EXPECT_FALSE(CLogEngineTestAccess::PurgeRunning(engine));
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"App_1.log"});
}

TEST(Purge, CallersTextsMayGoAwayAtOnce) {
  TempDir dir;
  MakeAged(dir.Path(), {"App_1.log", "App_2.log"});
  CLogEngine engine(4);
  {
    // On the heap, both texts are freed at the end of the block, possibly while the purge still
    // runs, so it must work from copies of its own.
    auto pPrefix = std::make_unique<CString>(L"App");
    auto pDir = std::make_unique<CString>(dir.Dir());
    engine.StartPurge(0, pPrefix->c_str(), pDir->c_str());
  }
  ASSERT_TRUE(WaitPurgeEnded(engine));
  EXPECT_TRUE(Listing(dir.Path()).empty());
}

}  // namespace
