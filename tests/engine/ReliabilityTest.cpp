// The engine under load, slow receivers, hostile text and shutdown at awkward moments: it loses
// nothing it accepted, never holds up its callers and always stops.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <future>

#include "LogEngineTestAccess.h"
#include "ThreadWindow.h"
#include "engine/LogEngine.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"
#include "tests/support/UdpReceiver.h"

namespace {

constexpr std::size_t kStampAndLevel = 33;  // "yyyy-mm-dd hh:mm:ss.mmm  LEVEL   "

std::filesystem::path LogFilePath(CLogEngine& engine) {
  return platform::ToUtf8(CLogEngineTestAccess::FileLogPath(engine));
}

// The texts of the file's lines, each line ended by CR LF.
std::vector<std::string> FileTexts(const std::filesystem::path& path) {
  std::vector<std::string> texts;
  const std::string strContent = ReadWholeFile(path);
  for (std::size_t nPos = 0; nPos < strContent.size();) {
    const std::size_t nEnd = strContent.find("\r\n", nPos);
    if (nEnd == std::string::npos) break;
    texts.push_back(strContent.substr(nPos + kStampAndLevel, nEnd - nPos - kStampAndLevel));
    nPos = nEnd + 2;
  }
  return texts;
}

TEST(Reliability, EveryAcceptedMessageReachesTheFileOnceAndInItsThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 200000;
  TempDir dir;
  std::vector<std::vector<int>> accepted(kThreads);
  std::filesystem::path path;
  {
    CLogEngine engine(32768);
    ASSERT_TRUE(engine.OpenLogFile(L"Load", dir.Dir().c_str()));
    path = LogFilePath(engine);
    std::atomic<int> nReady{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        accepted[t].reserve(kPerThread);
        ++nReady;
        while (nReady.load() < kThreads) std::this_thread::yield();
        wchar_t szText[32];
        for (int n = 0; n < kPerThread; ++n) {
          std::swprintf(szText, 32, L"t%d n%06d\n", t, n);
          if (CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_DEBUG, szText))
            accepted[t].push_back(n);
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }

  std::vector<std::vector<int>> written(kThreads);
  std::size_t nLines = 0;
  for (const std::string& strText : FileTexts(path)) {
    int t = -1, n = -1;
    ASSERT_EQ(std::sscanf(strText.c_str(), "t%d n%d", &t, &n), 2) << strText;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    written[t].push_back(n);
    ++nLines;
  }
  std::size_t nAccepted = 0;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(written[t], accepted[t]) << "thread " << t;
    nAccepted += accepted[t].size();
  }
  EXPECT_EQ(nLines, nAccepted);
  EXPECT_GT(nAccepted, 0u);
  std::printf("accepted %zu of %d, refused %zu\n", nAccepted, kThreads * kPerThread,
              std::size_t(kThreads * kPerThread) - nAccepted);
}

TEST(Reliability, DestructionWithAFullPoolBehindAHeldWriterEndsAndWritesEverything) {
  TempDir dir;
  HeldCallback::Reset();
  // Above the growth limit the pool is a fixed set of records.
  constexpr int kPool = LOG_RECORD_LIMIT + 1000;
  auto pEngine = std::make_unique<CLogEngine>(kPool);
  ASSERT_TRUE(pEngine->OpenLogFile(L"Full", dir.Dir().c_str()));
  const auto path = LogFilePath(*pEngine);
  pEngine->SetCallback(HeldCallback::Callback);
  HeldCallback::Hold();
  ASSERT_TRUE(CLogEngineTestAccess::LogAccepted(*pEngine, LOGLEVEL_INFO, L"m0\n"));
  ASSERT_TRUE(HeldCallback::WaitInside());
  int nAccepted = 1;
  while (CLogEngineTestAccess::LogAccepted(*pEngine, LOGLEVEL_INFO,
                                           platform::Format(L"m%d\n", nAccepted)))
    ++nAccepted;
  EXPECT_EQ(nAccepted, kPool);

  auto destroyed = std::async(std::launch::async, [&] { pEngine.reset(); });
  HeldCallback::Release();
  ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto texts = FileTexts(path);
  ASSERT_EQ(texts.size(), std::size_t{kPool});
  // append rather than "m" + ...: g++ 12 warns wrongly (-Wrestrict) on that form when optimising.
  for (int i = 0; i < kPool; ++i) EXPECT_EQ(texts[i], std::string("m").append(std::to_string(i)));
}

TEST(Reliability, DestructionRightAfterTheFirstMessageWritesIt) {
  for (int i = 0; i < 20; ++i) {
    TempDir dir;
    std::filesystem::path path;
    {
      CLogEngine engine(8);
      ASSERT_TRUE(engine.OpenLogFile(L"Quick", dir.Dir().c_str()));
      path = LogFilePath(engine);
      engine.Log(LOGLEVEL_INFO, L"only %d\n", i);
    }
    EXPECT_EQ(FileTexts(path), std::vector<std::string>{"only " + std::to_string(i)});
  }
}

// While the callback is stuck the caller keeps returning: messages are dropped once the pool is
// empty, never waited for.
TEST(Reliability, StuckCallbackNeverHoldsUpTheCaller) {
  HeldCallback::Reset();
  CLogEngine engine(LOG_RECORD_LIMIT + 64);
  engine.SetCallback(HeldCallback::Callback);
  HeldCallback::Hold();
  engine.Log(LOGLEVEL_INFO, L"stuck");
  ASSERT_TRUE(HeldCallback::WaitInside());
  int nAccepted = 0;
  for (int i = 0; i < 20000; ++i) nAccepted += CLogEngineTestAccess::LogAccepted(engine, 1, L"x");
  EXPECT_EQ(nAccepted, LOG_RECORD_LIMIT + 63);
  HeldCallback::Release();
}

TEST(Reliability, BusyWindowThreadNeverHoldsUpTheCaller) {
  platform::SetWindowMessageHandlers({SendToThreadWindow, IsThreadWindowThread});
  {
    ThreadWindow window;
    std::promise<void> gate;
    window.Post([&] { gate.get_future().wait(); });  // the window's thread is busy
    CLogEngine engine(64);
    engine.SetWindowTarget(window.Handle(), kRecordMsg);
    for (int i = 0; i < 10000; ++i) engine.Log(LOGLEVEL_INFO, L"x");
    gate.set_value();
  }
  platform::SetWindowMessageHandlers({nullptr, nullptr});
}

// Sends to a port nobody listens on are refused (ECONNREFUSED on the connected socket), and a
// datagram over 65507 bytes cannot be sent at all: the writer goes on, every line reaches the
// file, and destruction ends.
TEST(Reliability, RefusedAndOversizedDatagramsDoNotStopTheWriter) {
  TempDir dir;
  int nDeadPort;
  {
    UdpReceiver closed;
    nDeadPort = closed.Port();
  }
  const CString strHuge(40000, L'h');  // 80010 bytes in its narrow form
  std::filesystem::path path;
  {
    CLogEngine engine(16);
    ASSERT_TRUE(engine.OpenLogFile(L"Udp", dir.Dir().c_str()));
    path = LogFilePath(engine);
    engine.OpenUdpTarget(L"127.0.0.1", nDeadPort);
    for (int i = 0; i < 5; ++i) engine.Log(LOGLEVEL_INFO, L"refused %d\n", i);
    engine.Log(LOGLEVEL_INFO, L"%s\n", strHuge.c_str());
    engine.Log(LOGLEVEL_INFO, L"last\n");
  }
  const auto texts = FileTexts(path);
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[5].size(), strHuge.size());
  EXPECT_EQ(texts[6], "last");
}

// Hostile texts pass through the "%s" format untouched: the callback sees the same characters,
// the file and the datagram their UTF-8 form with U+FFFD for a unit that is no character.
struct HostileCase {
  const char* szName;
  CString strText;
  std::string strUtf8;
};

class HostileTextTest : public ::testing::TestWithParam<HostileCase> {};

CString g_strCallbackText;
void CopyText(LogRecord* pRecord) { g_strCallbackText = pRecord->m_strLogMsg; }

TEST_P(HostileTextTest, ArrivesUnformattedAtEveryOutput) {
  TempDir dir;
  UdpReceiver receiver;
  std::filesystem::path path;
  g_strCallbackText.clear();
  {
    CLogEngine engine(4);
    ASSERT_TRUE(engine.OpenLogFile(L"Hostile", dir.Dir().c_str()));
    path = LogFilePath(engine);
    engine.OpenUdpTarget(L"127.0.0.1", receiver.Port());
    engine.SetCallback(CopyText);
    engine.Log(LOGLEVEL_INFO, L"%s", GetParam().strText.c_str());
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(path).size() > kStampAndLevel; }));
  }
  EXPECT_EQ(g_strCallbackText, GetParam().strText);
  EXPECT_EQ(ReadWholeFile(path).substr(kStampAndLevel), GetParam().strUtf8);
  if (GetParam().strUtf8.size() < 30000) {
    const auto datagram = receiver.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->substr(0, GetParam().strUtf8.size()), GetParam().strUtf8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostileTextTest,
    ::testing::Values(HostileCase{"Conversions", L"%n%s%x", "%n%s%x"},
                      HostileCase{"LonePercent", L"%", "%"},
                      HostileCase{"Braces", L"{}", "{}"},
                      HostileCase{"Surrogate", CString{L'a', static_cast<wchar_t>(0xD800), L'b'},
                                  "a\xef\xbf\xbd" "b"},
                      HostileCase{"OneMebibyte", CString(1 << 20, L'M'), std::string(1 << 20, 'M')}),
    CaseName());

// A log file that an engine of another process holds is never deleted by a purge.
TEST(Reliability, PurgeLeavesAFileHeldByAnotherProcess) {
  TempDir dir;
  const auto heldPath = dir.Path() / "App_1.log";
  WriteWholeFile(heldPath, "held");
  WriteWholeFile(dir.Path() / "App_2.log", "younger");
  std::filesystem::last_write_time(heldPath, std::filesystem::last_write_time(heldPath) -
                                                 std::chrono::hours(1));
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only calls that are safe after fork: hold the file the way an engine does, then wait until
    // the parent closes its end of the pipe.
    ::close(toChild[1]);
    const int fd = ::open(heldPath.c_str(), O_WRONLY | O_APPEND);
    const char chReady = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    (void)!::write(toParent[1], &chReady, 1);
    char chDone;
    (void)!::read(toChild[0], &chDone, 1);
    ::_exit(0);
  }
  char chReady = 0;
  ASSERT_EQ(::read(toParent[0], &chReady, 1), 1);
  ASSERT_EQ(chReady, 'y');

  CLogEngine engine(4);
  engine.StartPurge(5, L"App", dir.Dir().c_str());
  ASSERT_TRUE(WaitUntil([&] { return !CLogEngineTestAccess::PurgeRunning(engine); }));
  EXPECT_TRUE(std::filesystem::exists(heldPath));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "App_2.log"))
      << "the held oldest file stops the younger one from going";

  ::close(toChild[1]);
  int nStatus = 0;
  ::waitpid(pid, &nStatus, 0);
  ::close(toChild[0]);
  ::close(toParent[0]);
  ::close(toParent[1]);
}

TEST(Reliability, FileThatVanishedBeforeItsDeletionIsAFailedAttempt) {
  TempDir dir;
  WriteWholeFile(dir.Path() / "App_1.log", "x");
  wchar_t szOldest[MAX_PATH];
  ASSERT_TRUE(FindOldestFile((dir.Dir() + L"App_*.log").c_str(), szOldest, MAX_PATH));
  std::filesystem::remove(dir.Path() / "App_1.log");
  EXPECT_FALSE(platform::DeleteUnheldFile(szOldest));
}

}  // namespace
