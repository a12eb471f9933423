#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

#include "LogEngineTestAccess.h"
#include "NumberedLines.h"
#include "ThreadWindow.h"
#include "engine/LogEngine.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/WindowMessage.h"

using namespace std::chrono_literals;

namespace {

std::string EngineFile(CLogEngine& engine) {
  return ReadWholeFile(platform::ToFileSystemPath(CLogEngineTestAccess::FileLogPath(engine)));
}

void LogNumbered(CLogEngine& engine, int nThreads, int nEach) {
  std::vector<std::thread> threads;
  for (int t = 0; t < nThreads; ++t) {
    threads.emplace_back([&engine, t, nEach] {
      for (int i = 0; i < nEach; ++i) engine.Log(LOGLEVEL_INFO, L"t%d m%d\n", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
}

class FlushTest : public ::testing::Test {
 protected:
  void SetUp() override { HeldCallback::Reset(); }
  TempDir m_dir;
};

// Everything is queued behind a held-up writer when Flush is called, so it has to wait for the
// writer: when it says true, every line is on the disk and every record passed the callback.
TEST_F(FlushTest, TrueOnceEveryLineAcceptedBeforeIsInTheFile) {
  constexpr int kThreads = 4, kEach = 500;
  CLogEngine engine(4096);
  ASSERT_TRUE(engine.OpenLogFile(L"Flush", m_dir.Dir().c_str()));
  engine.SetCallback(HeldCallback::Callback);
  HeldCallback::Hold();
  engine.Log(LOGLEVEL_INFO, L"first\n");
  ASSERT_TRUE(HeldCallback::WaitInside());
  LogNumbered(engine, kThreads, kEach);
  EXPECT_EQ(engine.GetDroppedCount(), 0u);

  auto flushed = std::async(std::launch::async, [&] { return engine.Flush(60s); });
  HeldCallback::Release();
  ASSERT_TRUE(flushed.get());
  EXPECT_EQ(HeldCallback::Texts().size(), std::size_t{1 + kThreads * kEach});
  EXPECT_TRUE(numbered::HasEveryMessageOnce(EngineFile(engine), kThreads, kEach));
}

// Without a file the outputs alone are waited for.
TEST_F(FlushTest, WithoutAFileTrueOnceTheOutputsWereServed) {
  CLogEngine engine(64);
  engine.SetCallback(HeldCallback::Callback);
  HeldCallback::Hold();
  for (int i = 0; i < 40; ++i) engine.Log(LOGLEVEL_INFO, L"%d", i);
  ASSERT_TRUE(HeldCallback::WaitInside());
  auto flushed = std::async(std::launch::async, [&] { return engine.Flush(60s); });
  HeldCallback::Release();
  ASSERT_TRUE(flushed.get());
  EXPECT_EQ(HeldCallback::Texts().size(), 40u);
}

// Held, the records wait for their owner's outputs, as many as the pool has; a flush meanwhile
// says they are not written. Released, they reach the outputs in order, filtered by the mask as
// it is at the release.
TEST_F(FlushTest, HeldRecordsAreServedInOrderOnceReleasedAndNotBefore) {
  constexpr int kPool = LOG_RECORD_LIMIT, kExtra = 7;
  CLogEngine engine(kPool);
  engine.HoldRecords();
  for (int i = 0; i < kPool + kExtra; ++i) {
    engine.Log(i % 2 ? LOGLEVEL_DEBUG : LOGLEVEL_INFO, L"held %d\n", i);
  }
  EXPECT_FALSE(engine.Flush(60s));
  EXPECT_EQ(engine.GetDroppedCount(), std::uint64_t{kExtra});

  ASSERT_TRUE(engine.OpenLogFile(L"Held", m_dir.Dir().c_str()));
  engine.SetCallback(HeldCallback::Callback);
  engine.m_nLevelMask = ~LOGLEVEL_DEBUG;
  engine.ReleaseRecords();
  ASSERT_TRUE(engine.Flush(60s));
  engine.Log(LOGLEVEL_INFO, L"after\n");
  ASSERT_TRUE(engine.Flush(60s));
  EXPECT_EQ(engine.GetDroppedCount(), std::uint64_t{kExtra});

  std::vector<std::string> expected;
  for (int i = 0; i < kPool; i += 2) expected.push_back("held " + std::to_string(i));
  expected.push_back("after");
  std::vector<std::string> texts, fileTexts;
  for (const CString& strText : HeldCallback::Texts()) {
    std::string strUtf8 = platform::ToUtf8(strText);
    texts.push_back(strUtf8.substr(0, strUtf8.find_first_of("\r\n")));
  }
  std::istringstream file(EngineFile(engine));
  for (std::string strLine; std::getline(file, strLine);) {
    fileTexts.push_back(strLine.substr(numbered::kTextColumn, strLine.size() - numbered::kTextColumn - 1));
  }
  const auto firstDifference = [&](const std::vector<std::string>& got) {
    const auto [itGot, itExpected] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    return (itGot == got.end() ? std::string("(end)") : *itGot) + " where " +
           (itExpected == expected.end() ? std::string("(end)") : *itExpected) + " was due";
  };
  EXPECT_EQ(texts, expected) << firstDifference(texts);
  EXPECT_EQ(fileTexts, expected) << firstDifference(fileTexts);
}

TEST_F(FlushTest, FalseWhenTheTimeRunsOutAndTrueOnceTheWriterGoesOn) {
  CLogEngine engine(16);
  ASSERT_TRUE(engine.OpenLogFile(L"Flush", m_dir.Dir().c_str()));
  engine.SetCallback(HeldCallback::Callback);
  HeldCallback::Hold();
  engine.Log(LOGLEVEL_INFO, L"held\n");
  ASSERT_TRUE(HeldCallback::WaitInside());
  EXPECT_FALSE(engine.Flush(0ms));
  EXPECT_FALSE(engine.Flush(-1ms));
  EXPECT_FALSE(engine.Flush(30ms));
  // The largest limit, "for ever", waits as long as it takes.
  auto flushed = std::async(std::launch::async,
                            [&] { return engine.Flush(std::chrono::milliseconds::max()); });
  HeldCallback::Release();
  EXPECT_TRUE(flushed.get());
  EXPECT_NE(EngineFile(engine).find("held\r\n"), std::string::npos);
}

TEST_F(FlushTest, TrueAtOnceWithNothingAccepted) {
  CLogEngine engine(16);
  EXPECT_TRUE(engine.Flush(0ms));
  engine.m_nLevelMask = 0;
  engine.Log(LOGLEVEL_INFO, L"filtered out");
  EXPECT_TRUE(engine.Flush(0ms));
  EXPECT_FALSE(CLogEngineTestAccess::WriterStarted(engine));
}

// From the callback the writer would wait for itself: false at once, even with a limit far
// beyond the test's, and the writer goes on.
CLogEngine* g_pFlushingEngine = nullptr;
std::vector<int> g_nFlushResults;  // the writer thread's alone until the test reads it

void FlushFromCallback(LogRecord* pRecord) {
  g_nFlushResults.push_back(g_pFlushingEngine->Flush(std::chrono::hours(1)) ? 1 : 0);
  HeldCallback::Callback(pRecord);
}

TEST_F(FlushTest, OnTheWriterThreadFalseAtOnce) {
  CLogEngine engine(16);
  g_pFlushingEngine = &engine;
  g_nFlushResults.clear();
  ASSERT_TRUE(engine.OpenLogFile(L"Flush", m_dir.Dir().c_str()));
  engine.SetCallback(FlushFromCallback);
  for (int i = 0; i < 3; ++i) engine.Log(LOGLEVEL_INFO, L"from the callback %d\n", i);
  ASSERT_TRUE(HeldCallback::WaitReceived(3));
  engine.ClearCallback();
  EXPECT_EQ(g_nFlushResults, (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(engine.Flush(60s));
}

TEST_F(FlushTest, FalseAtOnceOnceDestructionBegan) {
  CLogEngine engine(16);
  ASSERT_TRUE(engine.OpenLogFile(L"Flush", m_dir.Dir().c_str()));
  engine.Log(LOGLEVEL_INFO, L"before\n");
  CLogEngineTestAccess::StopWriter(engine);
  // Everything was written by now, so a flush that waited would say true.
  EXPECT_FALSE(engine.Flush(60s));
}

struct EndlessCase {
  const char* szName;
  bool bFile;
};

class EndlessDrainTest : public ::testing::TestWithParam<EndlessCase> {};

std::atomic<CLogEngine*> g_pRelogEngine{nullptr};
std::atomic<bool> g_bMarkSeen{false};

// Each record served queues another before the writer looks for the next, so the queue never
// runs dry and the writer's drain never ends.
void RelogAndWatchForMark(LogRecord* pRecord) {
  if (pRecord->m_strLogMsg == L"mark\r\n") g_bMarkSeen = true;
  if (CLogEngine* pEngine = g_pRelogEngine.load()) pEngine->Log(LOGLEVEL_INFO, L"again\n");
}

// The writer still tells how far it got, with a file after each group of lines written and
// without one every so many records, and Flush returns. (Another caller would end the drain now
// and then, whenever the writer came upon its record before it was published.)
TEST_P(EndlessDrainTest, FlushReturnsAlthoughTheWriterNeverFindsTheQueueEmpty) {
  TempDir dir;
  CLogEngine engine(4096);
  if (GetParam().bFile) {
    ASSERT_TRUE(engine.OpenLogFile(L"Endless", dir.Dir().c_str()));
  }
  g_bMarkSeen = false;
  g_pRelogEngine = &engine;
  engine.SetCallback(RelogAndWatchForMark);
  engine.Log(LOGLEVEL_INFO, L"start\n");
  const bool bAccepted = CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_INFO, L"mark\n");
  const bool bFlushed = engine.Flush(20s);
  const bool bMarkSeen = g_bMarkSeen.load();
  const std::string strContent = GetParam().bFile ? EngineFile(engine) : std::string();
  g_pRelogEngine = nullptr;
  engine.ClearCallback();
  ASSERT_TRUE(bAccepted);
  EXPECT_TRUE(bFlushed);
  EXPECT_TRUE(bMarkSeen);
  if (GetParam().bFile) {
    EXPECT_NE(strContent.find("INFO    mark\r\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, EndlessDrainTest,
                         ::testing::Values(EndlessCase{"File", true},
                                           EndlessCase{"CallbackAlone", false}),
                         CaseName());

// A TCP socket on 127.0.0.1 bound to a port of the system's choice; it takes connections once
// Listen is called, and refuses them before.
class Collector {
 public:
  Collector() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof addr;
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &nLength);
    m_nPort = ntohs(addr.sin_port);
  }
  ~Collector() { ::close(m_fd); }
  CString Target() const { return L"tcp://127.0.0.1:" + std::to_wstring(m_nPort); }
  bool Listen() { return ::listen(m_fd, 4) == 0; }
  // What the first connection brought until its sender closed it or went quiet for a while.
  std::string Received() {
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, 10000) != 1) return {};
    const int fd = ::accept(m_fd, nullptr, nullptr);
    std::string strData;
    char buffer[4096];
    for (pollfd data{fd, POLLIN, 0}; ::poll(&data, 1, 1000) == 1;) {
      const ssize_t nRead = ::read(fd, buffer, sizeof buffer);
      if (nRead <= 0) break;
      strData.append(buffer, static_cast<std::size_t>(nRead));
    }
    ::close(fd);
    return strData;
  }

 private:
  int m_fd = -1;
  int m_nPort = 0;
};

// A host that flushes and then ends at once, without destroying the engine: what the flush
// promised has reached the syslog connection's socket. The first message waits for the
// connection to be made, so an output that only queued it would lose it here.
TEST(FlushSyslog, TrueOnlyOnceTheMessageWasHandedToTheSocket) {
  Collector collector;
  ASSERT_TRUE(collector.Listen());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto* pEngine = new CLogEngine(16);  // never destroyed: the host ends without it
    pEngine->OpenSyslogTarget(collector.Target(), SYSLOG_FACILITY_USER, L"app");
    pEngine->Log(LOGLEVEL_INFO, L"flushed line\n");
    ::_exit(pEngine->Flush(20s) ? 0 : 1);
  }
  const std::string strReceived = collector.Received();
  int nStatus = 0;
  ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(nStatus));
  EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "the flush said false";
  EXPECT_TRUE(strReceived.ends_with(" - - flushed line")) << strReceived;
}

// A TCP collector that is away: its frames wait in the backlog, and a flush says false once its
// time is up. When the collector comes, the flush says true once they went out.
TEST(FlushSyslog, WaitsForTheBacklogWhileTheCollectorIsAway) {
  Collector collector;  // refuses connections for now
  CLogEngine engine(16);
  ASSERT_TRUE(engine.OpenSyslogTarget(collector.Target(), SYSLOG_FACILITY_USER, L"app"));
  engine.Log(LOGLEVEL_INFO, L"waits for the collector\n");
  EXPECT_FALSE(engine.Flush(300ms));
  ASSERT_TRUE(collector.Listen());
  EXPECT_TRUE(engine.Flush(30s));
  EXPECT_NE(collector.Received().find(" - - waits for the collector"), std::string::npos);
}

// A flush waiting for a collector that is away when destruction begins ends then, with false.
TEST(FlushSyslog, AWaitUnderWayEndsWhenDestructionBegins) {
  Collector collector;  // refuses connections
  CLogEngine engine(16);
  ASSERT_TRUE(engine.OpenSyslogTarget(collector.Target(), SYSLOG_FACILITY_USER, L"app"));
  engine.Log(LOGLEVEL_INFO, L"never sent\n");
  auto flushed = std::async(std::launch::async, [&] { return engine.Flush(120s); });
  ASSERT_EQ(flushed.wait_for(200ms), std::future_status::timeout);
  CLogEngineTestAccess::StopWriter(engine);
  ASSERT_EQ(flushed.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(flushed.get());
}

// On the window output's thread a flush cannot wait: the writer waits for that thread to take
// the record. It returns false at once, and the window gets the record afterwards.
class FlushWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetWindowMessageHandlers({SendToThreadWindow, IsThreadWindowThread});
  }
  void TearDown() override { platform::SetWindowMessageHandlers({nullptr, nullptr}); }
};

TEST_F(FlushWindowTest, OnTheTargetWindowsThreadFalseAtOnce) {
  ThreadWindow window;
  CLogEngine engine(16);
  engine.SetWindowTarget(window.Handle(), kRecordMsg);
  std::promise<void> busy, gate;
  std::promise<bool> flushed;
  window.Post([&] {
    busy.set_value();
    gate.get_future().wait();
    flushed.set_value(engine.Flush(60s));
  });
  busy.get_future().wait();
  engine.Log(LOGLEVEL_INFO, L"for the window");
  ASSERT_TRUE(WaitUntil([&] { return window.Pending() == 1; }));  // the send waits its turn
  gate.set_value();
  auto result = flushed.get_future();
  ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(result.get());
  ASSERT_TRUE(WaitUntil([&] { return window.Received().size() == 1; }));
  EXPECT_TRUE(engine.Flush(60s));
  engine.ClearWindowTarget();
}

}  // namespace
