#include <gtest/gtest.h>

#include <future>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "platform/Debug.h"
#include "platform/MessageBox.h"
#include "tests/support/TempDir.h"
#include "tests/support/UdpReceiver.h"

namespace {

TEST(EngineShutdown, EngineThatNeverLoggedStartsNoThreadAndFreesItsRecords) {
  const unsigned long nFailures = platform::DebugAssertFailureCount();
  {
    CLogEngine engine(3);
    engine.m_nLevelMask = 0;
    engine.Log(LOGLEVEL_ERROR, L"filtered out: starts nothing");
    EXPECT_FALSE(CLogEngineTestAccess::WriterStarted(engine));
  }
  EXPECT_EQ(platform::DebugAssertFailureCount(), nFailures);
}

TEST(EngineShutdown, LogAfterDestructionBeganDoesNothing) {
  CLogEngine engine(3);
  CLogEngineTestAccess::StopWriter(engine);
  engine.Log(LOGLEVEL_ERROR, L"too late");
  EXPECT_FALSE(CLogEngineTestAccess::WriterStarted(engine));
  EXPECT_EQ(CLogEngineTestAccess::QueuedCount(engine), 0u);
  EXPECT_EQ(CLogEngineTestAccess::FreeCount(engine), 3u);
}

// Records queued behind a held-up writer when destruction begins are all taken by the writer's
// last drain and come back to the pool; the count check at the end holds.
TEST(EngineShutdown, WriterFinishesItsDrainBeforeTheEngineStops) {
  const unsigned long nFailures = platform::DebugAssertFailureCount();
  HeldCallback::Reset();
  {
    CLogEngine engine(64);
    engine.SetCallback(HeldCallback::Callback);
    HeldCallback::Hold();
    engine.Log(LOGLEVEL_INFO, L"first");
    ASSERT_TRUE(HeldCallback::WaitInside());
    for (int i = 0; i < 40; ++i) engine.Log(LOGLEVEL_INFO, L"queued %d", i);
    EXPECT_EQ(CLogEngineTestAccess::QueuedCount(engine), 40u);

    auto stopped = std::async(std::launch::async, [&] { CLogEngineTestAccess::StopWriter(engine); });
    HeldCallback::Release();
    stopped.get();
    EXPECT_EQ(CLogEngineTestAccess::QueuedCount(engine), 0u);
    EXPECT_EQ(CLogEngineTestAccess::FreeCount(engine), 64u);
    EXPECT_EQ(CLogEngineTestAccess::RecordCount(engine), 64u);
  }
  EXPECT_EQ(platform::DebugAssertFailureCount(), nFailures);
}

std::recursive_mutex* g_pHeldFileLock = nullptr;
CString g_strMessage;

void ReleaseWriterOnMessage(const CString& strText) {
  g_strMessage = strText;
  g_pHeldFileLock->unlock();
}

// The writer is kept from the file output past the time limit: the user is told, and the engine
// still waits for the writer before it frees anything.
TEST(EngineShutdown, WriterThatDoesNotStopInTimeIsReportedAndStillAwaited) {
  TempDir dir;
  auto pEngine = std::make_unique<CLogEngine>(8);
  ASSERT_TRUE(pEngine->OpenLogFile(L"App", dir.Dir().c_str()));
  g_pHeldFileLock = &CLogEngineTestAccess::FileLock(*pEngine);
  g_pHeldFileLock->lock();
  pEngine->Log(LOGLEVEL_INFO, L"held");  // the writer now waits for the file output
  const auto pfnPrevious = platform::SetMessageBoxHandler(ReleaseWriterOnMessage);
  const auto start = std::chrono::steady_clock::now();
  pEngine.reset();
  platform::SetMessageBoxHandler(pfnPrevious);

  EXPECT_EQ(g_strMessage, L"ThreadProcessLog thread timed-out");
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(LOG_WRITER_STOP_TIMEOUT));
}

}  // namespace

namespace {

// Records queued behind a held-up writer when destruction begins reach the file and the
// datagram socket, all of them and in order, before those outputs are closed.
TEST(EngineShutdown, QueuedRecordsReachTheFileAndTheDatagramsBeforeTheyClose) {
  TempDir dir;
  UdpReceiver receiver;
  HeldCallback::Reset();
  auto pEngine = std::make_unique<CLogEngine>(64);
  ASSERT_TRUE(pEngine->OpenLogFile(L"App", dir.Dir().c_str()));
  const auto path = std::filesystem::path(platform::ToUtf8(CLogEngineTestAccess::FileLogPath(*pEngine)));
  pEngine->OpenUdpTarget(L"127.0.0.1", receiver.Port());
  pEngine->SetCallback(HeldCallback::Callback);
  HeldCallback::Hold();
  pEngine->Log(LOGLEVEL_INFO, L"q00\n");
  ASSERT_TRUE(HeldCallback::WaitInside());
  for (int i = 1; i < 30; ++i) pEngine->Log(LOGLEVEL_INFO, L"q%02d\n", i);

  auto destroyed = std::async(std::launch::async, [&] { pEngine.reset(); });
  HeldCallback::Release();
  destroyed.get();

  std::string strExpected;
  for (int i = 0; i < 30; ++i) {
    const std::string strText = (i < 10 ? "q0" : "q") + std::to_string(i) + "\r\n";
    const auto datagram = receiver.Receive();
    ASSERT_TRUE(datagram.has_value()) << "datagram " << i;
    EXPECT_EQ(datagram->substr(0, strText.size()), strText);
    strExpected += strText;
  }
  std::string strTexts;
  const std::string strContent = ReadWholeFile(path);
  for (std::size_t nPos = 0; nPos + 33 < strContent.size(); nPos += 33 + 5)
    strTexts += strContent.substr(nPos + 33, 5);
  EXPECT_EQ(strTexts, strExpected);
}

}  // namespace
