/*
 * Follows log lines from Log through the engine's writer thread to the disk, covering how the file
 * is opened, locked and appended to, and what is left in it when writes fail. Faults come from a
 * replaced write function or from a tiny mounted file system. Because the writer runs on its own
 * thread, tests poll the file or destroy the engine before they judge its content. The write
 * function, the message box handler and the fault counters are shared by the whole process, so
 * each test sets what it needs and puts the replaced functions back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <regex>

#include "LogEngineTestAccess.h"
#include "OpenFailureLine.h"
#include "engine/LogEngine.h"
#include "platform/DurableFile.h"
#include "platform/MessageBox.h"
#include "platform/WideFormat.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"
#include "tests/support/UdpReceiver.h"

namespace {

std::vector<CString> g_messages;
// The handler carries no context of its own, so the texts go to a global list that each capture
// empties first.
void RecordMessage(const CString& strText) { g_messages.push_back(strText); }

// Captures message boxes for the life of a test.
class MessageBoxCapture {
 public:
  MessageBoxCapture() : m_pfnPrevious(platform::SetMessageBoxHandler(RecordMessage)) {
    g_messages.clear();
  }
  ~MessageBoxCapture() { platform::SetMessageBoxHandler(m_pfnPrevious); }

 private:
  platform::MessageBoxHandler m_pfnPrevious;
};

std::filesystem::path FsPath(const CString& strPath) { return platform::ToUtf8(strPath); }

// Returns as soon as the file is at least this long, so callers that need an exact size compare it
// again afterwards.
bool WaitForFileSize(const std::filesystem::path& path, std::size_t nSize) {
  return WaitUntil([&] { return ReadWholeFile(path).size() >= nSize; });
}

const std::regex kStampedName(R"(App_\d{8}_\d{6}\.log)");

TEST(OpenLogFile, NullPrefixOpensNothing) {
  TempDir dir;
  CLogEngine engine(4);
  EXPECT_FALSE(engine.OpenLogFile(nullptr, dir.Dir().c_str()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(OpenLogFile, SeparatorIsAddedAndThePrefixTrimmed) {
  TempDir dir;
  CLogEngine engine(4);
  // The "logs" directory does not exist yet; opening has to create it as well as add the
  // separator.
  const CString strDir = platform::FromUtf8((dir.Path() / "logs").string());  // no separator
  MessageBoxCapture capture;
  ASSERT_TRUE(engine.OpenLogFile(L"  App\t", strDir.c_str()));
  EXPECT_EQ(CLogEngineTestAccess::LogDir(engine), strDir + L"/");
  EXPECT_EQ(CLogEngineTestAccess::Prefix(engine), L"App");
  const std::string strName = platform::ToUtf8(CLogEngineTestAccess::FileName(engine));
  EXPECT_TRUE(std::regex_match(strName, kStampedName)) << strName;
  EXPECT_EQ(CLogEngineTestAccess::FileLogPath(engine), strDir + L"/" + platform::FromUtf8(strName));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "logs" / strName));
  EXPECT_TRUE(g_messages.empty());
}

TEST(OpenLogFile, ExistingDirectoryIsUsedWithoutAMessage) {
  TempDir dir;
  MessageBoxCapture capture;
  CLogEngine engine(4);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(g_messages.empty());
}

struct OpenFailureCase {
  const char* szName;
  const char* szFile;  // a file put below the directory first, or null
  std::string strDir;  // the log directory below it
  const char* szReason;
  // A missing parent is the one cause here that also raises a box; the other two are told on
  // standard error alone.
  std::size_t nMessages;  // message boxes
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, IsToldOnceOnStandardErrorWithThePathAndTheReason) {
  TempDir dir;
  if (GetParam().szFile) WriteWholeFile(dir.Path() / GetParam().szFile, "x");
  MessageBoxCapture capture;
  CLogEngine engine(4);
  const std::string strDir = dir.Path().string() + "/" + GetParam().strDir;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(engine.OpenLogFile(L"App", platform::FromUtf8(strDir).c_str()));
  const std::string strErr = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(IsOpenFailureLine(strErr, strDir, GetParam().szReason)) << strErr;
  EXPECT_EQ(g_messages.size(), GetParam().nMessages);
}

// The reasons are the system's English error texts. A name of 300 letters exceeds the 255 bytes
// that common Linux file systems allow for one path component.
INSTANTIATE_TEST_SUITE_P(
    Causes, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"FileInTheWay", "f", "f/", "Not a directory", 0},
        // The message box stays; standard error hears of it too.
        OpenFailureCase{"MissingParent", nullptr, "missing/Log/", "No such file or directory", 1},
        OpenFailureCase{"DirectoryNameTooLong", nullptr, std::string(300, 'd') + "/",
                        "File name too long", 0}),
    CaseName());

TEST(OpenLogFile, MissingParentIsReportedAndOpensNothing) {
  TempDir dir;
  MessageBoxCapture capture;
  CLogEngine engine(4);
  const CString strDir = dir.Dir() + L"missing/Log/";
  EXPECT_FALSE(engine.OpenLogFile(L"App", strDir.c_str()));
  EXPECT_EQ(g_messages, std::vector<CString>{L"Unable to create directory:\n" + strDir});
  // Only the last directory of a path may be created, so "missing" must not appear either.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(OpenLogFile, SecondOpenChangesNothing) {
  TempDir dirFirst, dirSecond;
  CLogEngine engine(4);
  ASSERT_TRUE(engine.OpenLogFile(L"App", dirFirst.Dir().c_str()));
  const CString strPath = CLogEngineTestAccess::FileLogPath(engine);
  const int fd = CLogEngineTestAccess::FileDescriptor(engine);
  EXPECT_FALSE(engine.OpenLogFile(L"Other", dirSecond.Dir().c_str()));
  EXPECT_EQ(CLogEngineTestAccess::FileLogPath(engine), strPath);
  EXPECT_EQ(CLogEngineTestAccess::Prefix(engine), L"App");
  // The same descriptor shows that the first file stayed open and was not closed and opened again.
  EXPECT_EQ(CLogEngineTestAccess::FileDescriptor(engine), fd);
  EXPECT_TRUE(std::filesystem::is_empty(dirSecond.Path()));
}

TEST(OpenLogFile, NoDirectoryMeansTheDefaultLogDirectory) {
  wchar_t szDefault[MAX_PATH];
  ASSERT_TRUE(GetDefaultLogDir(szDefault, MAX_PATH));
  CString strPath;
  {
    // The inner scope closes the file before the test looks for it and removes it. This matters
    // because the file lies in the real default log directory, not in a temporary one that cleans
    // up after itself.
    CLogEngine engine(4);
    ASSERT_TRUE(engine.OpenLogFile(L"QuorinLogTest", nullptr));
    EXPECT_EQ(CLogEngineTestAccess::LogDir(engine), szDefault);
    strPath = CLogEngineTestAccess::FileLogPath(engine);
  }
  EXPECT_TRUE(std::filesystem::exists(FsPath(strPath)));
  std::filesystem::remove(FsPath(strPath));
}

TEST(OpenLogFile, FileIsWriteThroughAppendOnlyAndLocked) {
  TempDir dir;
  CLogEngine engine(4);
  ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
  const int fd = CLogEngineTestAccess::FileDescriptor(engine);
  // Linux lists the open flags of a descriptor here in octal, hence the base 8 below.
  const std::string strInfo = ReadWholeFile("/proc/self/fdinfo/" + std::to_string(fd));
  std::smatch match;
  ASSERT_TRUE(std::regex_search(strInfo, match, std::regex(R"(flags:\s*([0-7]+))")));
  const long nFlags = std::stol(match[1], nullptr, 8);
  EXPECT_EQ(nFlags & O_DSYNC, O_DSYNC);
  EXPECT_EQ(nFlags & O_APPEND, O_APPEND);
  // The access mode is a small field and not a set of single bits, so it is masked out and
  // compared as a whole.
  EXPECT_EQ(nFlags & O_ACCMODE, O_WRONLY);

  const std::string strPath = platform::ToUtf8(CLogEngineTestAccess::FileLogPath(engine));
  // A flock lock belongs to the open file description, so a second open conflicts with the first
  // even within one process. LOCK_NB makes the attempt fail at once where it would otherwise wait
  // forever.
  const int fdOther = ::open(strPath.c_str(), O_RDONLY);
  ASSERT_GE(fdOther, 0);
  EXPECT_NE(::flock(fdOther, LOCK_EX | LOCK_NB), 0) << "another holder could take the file";
  ::close(fdOther);
}

TEST(FileOutput, LinesReachTheFileInOrderWithNoLineEndOfTheirOwn) {
  TempDir dir;
  CString strPath;
  {
    CLogEngine engine(16);
    ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
    strPath = CLogEngineTestAccess::FileLogPath(engine);
    engine.Log(LOGLEVEL_INFO, L"Started\n");
    engine.Log(LOGLEVEL_WARNING, L"no end");
    engine.Log(LOGLEVEL_ERROR, L"%s=%d\r\n", L"x", 5);
  }
  // Leaving the scope above destroyed the engine, which writes out what was queued. In the
  // pattern, "no end" is followed directly by the next stamp: the output adds no line end where
  // the message has none.
  const std::string kStamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  )";
  EXPECT_TRUE(std::regex_match(
      ReadWholeFile(FsPath(strPath)),
      std::regex(kStamp + "INFO    Started\r\n" + kStamp + "WARNING no end" + kStamp +
                 "ERROR   x=5\r\n")))
      << ReadWholeFile(FsPath(strPath));
}

TEST(FileOutput, ExistingContentIsKeptAndNewLinesAppended) {
  TempDir dir;
  const auto path = dir.Path() / "held.log";
  WriteWholeFile(path, "old line\r\n");
  platform::DurableFile file;
  ASSERT_TRUE(file.Open(path.string()));
  ASSERT_TRUE(file.Append("new\r\n", 5));
  platform::DurableFile second;
  EXPECT_FALSE(second.Open(path.string())) << "a held file must not be opened twice";
  // This has to come straight after the failed Open, since later calls may overwrite errno.
  EXPECT_EQ(errno, EWOULDBLOCK);
  file.Close();
  // Close gives up the lock, and an object whose Open failed can be used for another try.
  EXPECT_TRUE(second.Open(path.string()));
  EXPECT_EQ(ReadWholeFile(path), "old line\r\nnew\r\n");
}

TEST(FileOutput, LineLongerThanTheLineBufferIsWrittenWhole) {
  TempDir dir;
  CString strPath;
  const CString strLong(LOG_LINE_BUF_SIZE + 1000, L'x');
  {
    CLogEngine engine(4);
    ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
    strPath = CLogEngineTestAccess::FileLogPath(engine);
    engine.Log(LOGLEVEL_INFO, L"%s\n", strLong.c_str());
    engine.Log(LOGLEVEL_INFO, L"after\n");
  }
  const std::string strContent = ReadWholeFile(FsPath(strPath));
  // The 33 bytes are 23 for the date and time, 2 blanks and 8 for the level column.
  const std::size_t nLine = 33 + strLong.size() + 2;  // stamp and level column, text, CR LF
  // The second line has the same 33 bytes in front and then "after\r\n", which is 7.
  ASSERT_EQ(strContent.size(), nLine + 33 + 7);
  EXPECT_EQ(strContent.substr(33, strLong.size()), std::string(strLong.size(), 'x'));
  EXPECT_EQ(strContent.substr(nLine + 33), "after\r\n");
}

// Write faults injected below the file: each case fails the writes of one line, then the disk
// takes writes again.
struct FaultCase {
  const char* szName;
  int nErrno;
  bool bPartial;  // some bytes reach the file before the failure
};

std::atomic<int> g_nFaultErrno{0};
std::atomic<bool> g_bFaultPartial{false};
std::atomic<int> g_nFaultCalls{0};

// Takes the place of write on the writer thread, so its settings are atomic. In partial mode the
// first call stores 4 bytes and reports them as written; exchange clears the mode, and the next
// call fails with the chosen errno. This leaves a torn line of 4 bytes that the file output has to
// remove.
long FailingWrite(int fd, const void* pData, std::size_t nSize) {
  ++g_nFaultCalls;
  if (g_bFaultPartial.exchange(false) && nSize > 4) return ::write(fd, pData, 4);
  errno = g_nFaultErrno.load();
  return -1;
}

// Accepts at most 3 bytes a call without reporting an error, so the caller must go on with the
// rest.
long ShortWrite(int fd, const void* pData, std::size_t nSize) {
  return ::write(fd, pData, nSize > 3 ? 3 : nSize);
}

class FileFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FileFaultTest, FailedWritesLoseOnlyTheirLinesAndAreReportedOnce) {
  TempDir dir;
  UdpReceiver receiver;
  CLogEngine engine(8);
  ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
  engine.OpenUdpTarget(L"127.0.0.1", receiver.Port());
  const auto path = FsPath(CLogEngineTestAccess::FileLogPath(engine));
  const std::size_t nLine = 33 + 8;  // "before\r\n" and "after!\r\n" lines alike
  engine.Log(LOGLEVEL_INFO, L"before\n");
  // The first line must be on the disk before the faults start, or it could be lost with the
  // others.
  ASSERT_TRUE(WaitForFileSize(path, nLine));

  ::testing::internal::CaptureStderr();
  g_nFaultErrno = GetParam().nErrno;
  g_nFaultCalls = 0;
  platform::SetWriteFunctionForTesting(FailingWrite);
  for (int i = 0; i < 2; ++i) {  // two drains, two failures
    // The first failing call used up the partial mode, so it is set again for each round.
    g_bFaultPartial = GetParam().bPartial;
    const int nCallsBefore = g_nFaultCalls;
    engine.Log(LOGLEVEL_INFO, L"lost %d\n", i);
    // A partial fault takes two calls, the 4 bytes and then the error; a plain one takes a single
    // call. The count rises on entry to the write, before the engine has dealt with the failure,
    // so WaitIdle follows. It also keeps the second message from joining the first one's write,
    // which would give one failure in place of two.
    ASSERT_TRUE(WaitUntil([&] { return g_nFaultCalls > nCallsBefore + (GetParam().bPartial ? 1 : 0); }));
    ASSERT_TRUE(CLogEngineTestAccess::WaitIdle(engine, 8));
  }
  // Null brings back the real write, so the next line can succeed.
  platform::SetWriteFunctionForTesting(nullptr);
  engine.Log(LOGLEVEL_INFO, L"after!\n");
  ASSERT_TRUE(WaitForFileSize(path, 2 * nLine));
  const std::string strErr = ::testing::internal::GetCapturedStderr();

  const std::string strContent = ReadWholeFile(path);
  // Exactly two lines of 41 bytes: the lost lines left nothing behind, not even the 4 bytes of a
  // partial write.
  EXPECT_EQ(strContent.size(), 2 * nLine);
  EXPECT_NE(strContent.find("INFO    before\r\n"), std::string::npos);
  // Skipping 25 bytes passes the stamp and its two blanks and lands on the level name.
  EXPECT_EQ(strContent.substr(nLine + 25), "INFO    after!\r\n");
  // The first and the last match are at the same place, so there is no second notice; the errno
  // text checked next shows that there was one.
  EXPECT_EQ(strErr.find("cannot write the log file"), strErr.rfind("cannot write the log file"));
  EXPECT_NE(strErr.find(std::strerror(GetParam().nErrno)), std::string::npos) << strErr;
  // The datagram output went on serving every record meanwhile.
  for (const char* szText : {"before", "lost 0", "lost 1", "after!"}) {
    const auto datagram = receiver.Receive();
    ASSERT_TRUE(datagram.has_value()) << szText;
    // Only the leading text is compared, which leaves aside the line end and anything after it in
    // the datagram.
    EXPECT_EQ(datagram->substr(0, std::strlen(szText)), szText);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFaultTest,
                         ::testing::Values(FaultCase{"DiskFull", ENOSPC, false},
                                           FaultCase{"FileTooLarge", EFBIG, false},
                                           FaultCase{"IoError", EIO, false},
                                           FaultCase{"PartialThenDiskFull", ENOSPC, true}),
                         CaseName());

// A write of a group that fails part way keeps the whole lines that reached the disk and cuts only
// the torn one; a failure after a success in between is not told again.
long WriteLineAndAHalfThenDiskFull(int fd, const void* pData, std::size_t nSize) {
  ++g_nFaultCalls;
  // A line is 41 bytes here, so 61 bytes hold one whole line and 20 bytes of the next. Later calls
  // find the flag cleared and fail without writing.
  if (g_bFaultPartial.exchange(false)) return ::write(fd, pData, std::min<std::size_t>(nSize, 41 + 20));
  errno = ENOSPC;
  return -1;
}

TEST(FileOutput, DiskFullPartWayKeepsTheWholeLinesAndTellsOncePerEpisode) {
  TempDir dir;
  HeldCallback::Reset();
  // Held by pointer so that the test can destroy the engine while the fault is still in place.
  auto pEngine = std::make_unique<CLogEngine>(8);
  ASSERT_TRUE(pEngine->OpenLogFile(L"App", dir.Dir().c_str()));
  pEngine->SetCallback(HeldCallback::Callback);
  const auto path = FsPath(CLogEngineTestAccess::FileLogPath(*pEngine));
  const std::size_t nLine = 33 + 8;  // every line of this test has a text of eight characters

  ::testing::internal::CaptureStderr();
  // Three lines written as one group: the first and half of the second reach the disk.
  HeldCallback::Hold();
  g_bFaultPartial = true;
  g_nFaultCalls = 0;
  platform::SetWriteFunctionForTesting(WriteLineAndAHalfThenDiskFull);
  for (int i = 0; i < 3; ++i) pEngine->Log(LOGLEVEL_INFO, L"group%d\n", i);
  // The writer sits in the callback of the first message while the other two are queued, so after
  // the release all three can go out in one write of 123 bytes.
  ASSERT_TRUE(HeldCallback::WaitInside());
  HeldCallback::Release();
  ASSERT_TRUE(WaitUntil([&] { return g_nFaultCalls == 2; }));  // the part, then the failure
  // The torn half is cut only after the failing call has returned, so the size is polled: 61 bytes
  // shrink to 41.
  EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(path).size() == nLine; }));

  // The disk takes a line, then fails again: still the one notice.
  platform::SetWriteFunctionForTesting(nullptr);
  pEngine->Log(LOGLEVEL_INFO, L"fine01\n");
  ASSERT_TRUE(WaitForFileSize(path, 2 * nLine));
  platform::SetWriteFunctionForTesting(WriteLineAndAHalfThenDiskFull);
  pEngine->Log(LOGLEVEL_INFO, L"lost01\n");
  // The counter still stands at 2 from the group. The partial flag is clear, so this line fails in
  // a single call.
  ASSERT_TRUE(WaitUntil([&] { return g_nFaultCalls == 3; }));
  // The engine goes before the real write comes back, so "lost01" cannot reach the file late, and
  // all its notices are out before standard error is read.
  pEngine.reset();
  platform::SetWriteFunctionForTesting(nullptr);
  const std::string strErr = ::testing::internal::GetCapturedStderr();

  const std::string strContent = ReadWholeFile(path);
  ASSERT_EQ(strContent.size(), 2 * nLine);
  // Eight bytes of level column and eight of text make the 16 compared here.
  EXPECT_EQ(strContent.substr(25, 16), "INFO    group0\r\n");
  EXPECT_EQ(strContent.substr(nLine + 25), "INFO    fine01\r\n");
  EXPECT_NE(strErr.find("cannot write the log file"), std::string::npos);
  EXPECT_EQ(strErr.find("cannot write the log file"), strErr.rfind("cannot write the log file"));
}

// A real file system of 64 KiB, mounted for the life of a test where this process may mount one.
class SmallFileSystem {
 public:
  SmallFileSystem() : m_path(m_dir.Path() / "small") {
    std::filesystem::create_directory(m_path);
    // Mounting needs privileges that many test environments lack. The reason is kept so that the
    // tests can skip themselves and say why.
    if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=64k") == 0) {
      m_bMounted = true;
    } else {
      m_strError = std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    // Runs before m_dir is destroyed, so the directory is no longer a mount point when it is
    // removed. MNT_DETACH lets the unmount succeed even if a file on it is still open.
    if (m_bMounted) ::umount2(m_path.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return m_bMounted; }
  const std::string& Error() const { return m_strError; }
  CString Dir() const { return platform::FromUtf8(m_path.string() + "/"); }

 private:
  // Declared before m_path, which is built from it.
  TempDir m_dir;
  std::filesystem::path m_path;
  bool m_bMounted = false;
  std::string m_strError;
};

// Logs "line <i>" for i from nFirst to nEnd - 1, each a 45-byte file line, none of them dropped.
void LogNumberedLines(CLogEngine& engine, int nFirst, int nEnd) {
  for (int i = nFirst; i < nEnd; ++i) {
    // Five digits keep the length fixed: 33 bytes in front, 10 of text and CR LF make 45.
    const CString strText = platform::Format(L"line %05d\n", i);
    // A message is refused while no record is free. Trying again until it is accepted means that a
    // number absent from the file was lost in writing and not in the queue.
    while (!CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_INFO, strText)) {
      std::this_thread::yield();
    }
  }
}

// The file holds whole lines of LogNumberedLines and nothing else, in order, none before nFirst.
void ExpectWholeNumberedLines(const std::string& strContent, int nFirst) {
  // A file extended past its end reads as zero bytes, so a cut to a length greater than the
  // current one would show here.
  EXPECT_EQ(strContent.find('\0'), std::string::npos) << "zero bytes in the file";
  EXPECT_EQ(strContent.size() % 45, 0u);
  const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  INFO    line (\d{5})\r\n)");
  // One below the first number allowed, so that nFirst itself passes the comparison.
  int nPrevious = nFirst - 1;
  for (std::size_t nPos = 0; nPos + 45 <= strContent.size(); nPos += 45) {
    std::smatch match;
    const std::string strLine = strContent.substr(nPos, 45);
    ASSERT_TRUE(std::regex_match(strLine, match, kLine)) << "at " << nPos << ": " << strLine;
    const int nIndex = std::stoi(match[1]);
    // Greater, not the next one: lines that met a full disk are missing, but those that remain
    // must keep their order.
    EXPECT_GT(nIndex, nPrevious);
    nPrevious = nIndex;
  }
}

// A real file system that fills up: what stays in the file is whole lines, in order.
TEST(FileOutput, FullFileSystemLeavesOnlyWholeLines) {
  // Declared before the engine, so the log file is closed before the file system is unmounted.
  const SmallFileSystem small;
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.Error();

  ::testing::internal::CaptureStderr();
  CString strPath;
  {
    CLogEngine engine(64);
    ASSERT_TRUE(engine.OpenLogFile(L"App", small.Dir().c_str()));
    strPath = CLogEngineTestAccess::FileLogPath(engine);
    // 4000 lines of 45 bytes are 180,000 bytes, far more than the 65,536 that fit.
    LogNumberedLines(engine, 0, 4000);
  }
  const std::string strErr = ::testing::internal::GetCapturedStderr();

  const std::string strContent = ReadWholeFile(FsPath(strPath));
  ASSERT_GT(strContent.size(), 0u);
  ASSERT_LT(strContent.size(), 4000u * 45);  // the disk did fill up
  ExpectWholeNumberedLines(strContent, 0);
  EXPECT_NE(strErr.find(std::strerror(ENOSPC)), std::string::npos) << strErr;
  EXPECT_EQ(strErr.find("cannot write the log file"), strErr.rfind("cannot write the log file"));
}

// A rotation that copies the file and truncates it (logrotate's copytruncate) cuts it under the
// writer; when the disk then fills, the file holds whole lines written from where it was cut.
TEST(FileOutput, FileTruncatedUnderTheWriterThenAFullDiskHoldsWholeLines) {
  const SmallFileSystem small;
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.Error();

  ::testing::internal::CaptureStderr();
  CString strPath;
  {
    CLogEngine engine(64);
    ASSERT_TRUE(engine.OpenLogFile(L"App", small.Dir().c_str()));
    strPath = CLogEngineTestAccess::FileLogPath(engine);
    LogNumberedLines(engine, 0, 800);
    // The first 800 lines take 36,000 bytes and fit. They have to be written before the cut, or
    // some would land after it and break the check that nothing below 800 remains.
    ASSERT_TRUE(engine.Flush());
    // Cuts by path while the engine keeps its descriptor open. Append mode puts the next write at
    // the new end, and undoing a torn write must likewise go by the present length, not by one
    // remembered from before the cut.
    ASSERT_EQ(::truncate(platform::ToUtf8(strPath).c_str(), 0), 0);
    LogNumberedLines(engine, 800, 4000);
  }
  const std::string strErr = ::testing::internal::GetCapturedStderr();

  const std::string strContent = ReadWholeFile(FsPath(strPath));
  ASSERT_GT(strContent.size(), 0u);
  ASSERT_LT(strContent.size(), 3200u * 45);  // the disk did fill up
  ExpectWholeNumberedLines(strContent, 800);
  EXPECT_NE(strErr.find(std::strerror(ENOSPC)), std::string::npos) << strErr;
}

// Lines do not wait for the queue to empty: a writer that always has more to do (here an output
// that takes 2 ms a record) still writes a group once its first line has waited long enough.
struct GroupCase {
  const char* szName;
  int nMessages;      // all queued before the writer serves the first
  int nSleepMs;       // time the callback takes per record
  int nCheckAt;       // the record at which the callback looks at the file
  // The least number of lines on the disk when record nCheckAt is served. With records counted
  // from 0, a check at record 3 that expects 3 lines wants all of those before it.
  std::size_t nMinLines;
};

// The callback gets nothing but the record, so its settings are globals, filled in before
// SetCallback lets the writer thread read them.
std::filesystem::path g_groupPath;
int g_nGroupSleepMs = 0;
int g_nGroupCheckAt = 0;
std::atomic<std::size_t> g_nLinesSeen{0};

void CheckFileWhileBusy(LogRecord* pRecord) {
  std::this_thread::sleep_for(std::chrono::milliseconds(g_nGroupSleepMs));
  // Drops the "#"; the number parsing then stops at the line end.
  if (std::stoi(pRecord->m_strLogMsg.substr(1)) == g_nGroupCheckAt) {
    // Whole division leaves out a line that is only partly there.
    g_nLinesSeen = ReadWholeFile(g_groupPath).size() / 45;
  }
  // Comes last, so a record counts as received only after its look at the file. Once all are
  // received, g_nLinesSeen is final.
  HeldCallback::Callback(pRecord);
}

class FileGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(FileGroupTest, LinesReachTheDiskWhileTheQueueNeverEmpties) {
  const GroupCase& c = GetParam();
  TempDir dir;
  HeldCallback::Reset();
  CLogEngine engine(1024);
  ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
  g_groupPath = FsPath(CLogEngineTestAccess::FileLogPath(engine));
  g_nGroupSleepMs = c.nSleepMs;
  g_nGroupCheckAt = c.nCheckAt;
  g_nLinesSeen = 0;
  engine.SetCallback(CheckFileWhileBusy);
  HeldCallback::Hold();
  // "#", nine digits and CR LF are 12 bytes, which with the 33 in front make the 45 that the
  // callback divides by.
  for (int i = 0; i < c.nMessages; ++i) engine.Log(LOGLEVEL_INFO, L"#%09d\n", i);
  ASSERT_TRUE(HeldCallback::WaitInside());
  HeldCallback::Release();
  ASSERT_TRUE(HeldCallback::WaitReceived(static_cast<std::size_t>(c.nMessages)));
  engine.ClearCallback();
  EXPECT_GE(g_nLinesSeen, c.nMinLines);
}

INSTANTIATE_TEST_SUITE_P(Bounds, FileGroupTest,
                         ::testing::Values(GroupCase{"SlowOutput", 40, 2, 30, 1},
                                           GroupCase{"VerySlowOutput", 6, 12, 2, 2},
                                           // Every line of the records before is on the disk
                                           // when the callback takes its time again.
                                           GroupCase{"SlowOutputEveryRecord", 6, 30, 3, 3}),
                         CaseName());

TEST(FileOutput, ShortWritesAreCompleted) {
  TempDir dir;
  CString strPath;
  // In place before the engine exists and until after it is gone, so every byte passes through it.
  // The five lines are 205 bytes and need at least 69 calls.
  platform::SetWriteFunctionForTesting(ShortWrite);
  {
    CLogEngine engine(8);
    ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
    strPath = CLogEngineTestAccess::FileLogPath(engine);
    for (int i = 0; i < 5; ++i) engine.Log(LOGLEVEL_INFO, L"line %d\n", i);
  }
  platform::SetWriteFunctionForTesting(nullptr);
  const std::string strContent = ReadWholeFile(FsPath(strPath));
  ASSERT_EQ(strContent.size(), 5 * (33 + 8u));
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(strContent.find("line " + std::to_string(i) + "\r\n"), std::string::npos);
}

}  // namespace
