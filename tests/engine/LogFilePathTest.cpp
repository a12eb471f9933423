// The engine's answer to where its log file is: the file open, by a path that still names it after
// the current directory changes, and nothing while no file is open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <regex>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "platform/DurableFile.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

fs::path FsPath(const CString& strPath) { return platform::ToUtf8(strPath); }

// strPath is dir followed by a stamped name of the prefix App.
bool IsAppFileIn(const CString& strPath, const fs::path& dir) {
  const std::string strDir = dir.string() + "/";
  const std::string strFull = platform::ToUtf8(strPath);
  return strFull.starts_with(strDir) &&
         std::regex_match(strFull.substr(strDir.size()), std::regex(R"(App_\d{8}_\d{6}\.log)"));
}

// The current directory for the life of a scope.
class CurrentDir {
 public:
  explicit CurrentDir(const fs::path& dir) : m_previous(fs::current_path()) {
    fs::current_path(dir);
  }
  ~CurrentDir() { fs::current_path(m_previous); }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  fs::path m_previous;
};

TEST(LogFilePath, NamesTheFileOnlyWhileItIsOpen) {
  TempDir dir;
  const fs::path base = fs::canonical(dir.Path());
  CLogEngine engine(8);
  EXPECT_EQ(engine.GetLogFilePath(), L"");

  ASSERT_TRUE(engine.OpenLogFile(L"App", platform::FromUtf8(base.string() + "/").c_str()));
  const CString strPath = engine.GetLogFilePath();
  EXPECT_TRUE(IsAppFileIn(strPath, base)) << platform::ToUtf8(strPath);
  engine.Log(LOGLEVEL_INFO, L"%s\n", L"through the path");
  ASSERT_TRUE(engine.Flush());
  EXPECT_NE(ReadWholeFile(FsPath(strPath)).find("INFO    through the path\r\n"), std::string::npos);

  // A second open fails while the first file is open, and changes nothing.
  TempDir other;
  EXPECT_FALSE(engine.OpenLogFile(L"Other", other.Dir().c_str()));
  EXPECT_EQ(engine.GetLogFilePath(), strPath);

  engine.CloseLogFile();
  EXPECT_EQ(engine.GetLogFilePath(), L"");
  EXPECT_TRUE(fs::is_regular_file(FsPath(strPath)));
}

TEST(LogFilePath, EmptyAfterAnOpenThatFailed) {
  TempDir dir;
  WriteWholeFile(dir.Path() / "f", "x");
  CLogEngine engine(4);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(engine.OpenLogFile(L"App", (dir.Dir() + L"f/").c_str()));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(engine.GetLogFilePath(), L"");
  EXPECT_NE(CLogEngineTestAccess::FileLogPath(engine), L"") << "the engine kept the path it tried";
}

// A relative directory is the current directory's at the open: the path names the file from
// anywhere, and "." components and doubled separators leave it.
TEST(LogFilePath, RelativeDirectoryGivesAnAbsolutePath) {
  TempDir dir;
  const fs::path base = fs::canonical(dir.Path());
  fs::create_directory(base / "logs");  // the engine makes the last level alone
  CLogEngine engine(4);
  {
    const CurrentDir inBase(base);
    ASSERT_TRUE(engine.OpenLogFile(L"App", L"./logs/.//deeper"));
  }
  const CString strPath = engine.GetLogFilePath();
  EXPECT_TRUE(IsAppFileIn(strPath, base / "logs" / "deeper")) << platform::ToUtf8(strPath);
  EXPECT_TRUE(fs::is_regular_file(FsPath(strPath)));
}

TEST(LogFilePath, DefaultDirectoryWithoutItsDotComponent) {
  wchar_t szDefault[MAX_PATH];
  ASSERT_TRUE(GetDefaultLogDir(szDefault, MAX_PATH));
  if (CString(szDefault).find(L"/./") == CString::npos) {
    GTEST_SKIP() << "the default is the state directory, which has no dot component to drop";
  }
  CString strPath;
  {
    CLogEngine engine(4);
    ASSERT_TRUE(engine.OpenLogFile(L"App", nullptr));
    strPath = engine.GetLogFilePath();
    EXPECT_TRUE(fs::is_regular_file(FsPath(strPath)));
  }
  const fs::path expectedDir = fs::read_symlink("/proc/self/exe").parent_path() / "Log";
  EXPECT_TRUE(IsAppFileIn(strPath, expectedDir)) << platform::ToUtf8(strPath);
  fs::remove(FsPath(strPath));
}

// The writer holds the file's lock across each write-through write; a host that asks for the
// path meanwhile gets it without waiting for the disk.
CLogEngine* g_pAsking = nullptr;
std::future<CString> g_answer;  // kept past the write: an answer that waits for it ends after it
bool g_bAnsweredDuringWrite = false;

long WriteAfterAskingForThePath(int fd, const void* pData, std::size_t nSize) {
  g_answer = std::async(std::launch::async, [] { return g_pAsking->GetLogFilePath(); });
  g_bAnsweredDuringWrite =
      g_answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  return ::write(fd, pData, nSize);
}

TEST(LogFilePath, AnsweredWhileTheWriterWrites) {
  TempDir dir;
  CLogEngine engine(4);
  ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
  g_pAsking = &engine;
  g_bAnsweredDuringWrite = false;
  platform::SetWriteFunctionForTesting(WriteAfterAskingForThePath);
  engine.Log(LOGLEVEL_INFO, L"%s\n", L"one line");
  const bool bFlushed = engine.Flush();
  platform::SetWriteFunctionForTesting(nullptr);
  ASSERT_TRUE(bFlushed);
  ASSERT_TRUE(g_answer.valid());
  EXPECT_TRUE(g_bAnsweredDuringWrite);
  EXPECT_EQ(g_answer.get(), engine.GetLogFilePath());
}

}  // namespace
