#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

#include "NumberedLines.h"
#include "engine/LogEngine.h"

extern char** environ;

namespace {

// As tests/engine/CrashFlushProbe.cpp logs them.
constexpr int kThreads = 4, kEach = 1000;

// The sanitizers' own handlers of fatal signals report and exit with a status of their own; the
// children are to die of their signals as a plain build's do.
constexpr const char* kNoSanitizerHandlers =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";

struct ChildEnd {
  bool bEnded = false;  // false: still running at the limit, then killed
  int nSignal = 0;      // the signal it died of, 0 when it exited
  int nExitCode = -1;
  std::string strOut, strErr;
};

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  bool bAsan = false, bTsan = false;
  for (char** pp = environ; *pp; ++pp) {
    std::string strEntry = *pp;
    for (const char* szName : {"ASAN_OPTIONS=", "TSAN_OPTIONS="}) {
      if (strEntry.starts_with(szName)) {
        strEntry += std::string(":") + kNoSanitizerHandlers;
        (szName[0] == 'A' ? bAsan : bTsan) = true;
      }
    }
    env.push_back(strEntry);
  }
  if (!bAsan) env.push_back(std::string("ASAN_OPTIONS=") + kNoSanitizerHandlers);
  if (!bTsan) env.push_back(std::string("TSAN_OPTIONS=") + kNoSanitizerHandlers);
  return env;
}

// Runs the probe with its output in files of dir, without core dumps, and waits for it to end,
// at most a limit far beyond the crash flush's own bound.
ChildEnd RunProbe(const TempDir& dir, const std::vector<std::string>& args) {
  ChildEnd end;
  const std::string strProgram = QUORINLOG_CRASH_FLUSH_PROBE;
  const std::string strOut = (dir.Path() / "out").string(), strErr = (dir.Path() / "err").string();
  std::vector<std::string> env = ChildEnvironment();
  // Everything the child needs is made before the fork: after it only system calls are safe.
  std::vector<char*> argv{const_cast<char*>(strProgram.c_str())};
  for (const std::string& strArg : args) argv.push_back(const_cast<char*>(strArg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& strEntry : env) envp.push_back(strEntry.data());
  envp.push_back(nullptr);
  const int fdOut = ::open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int fdErr = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = fdOut >= 0 && fdErr >= 0 ? ::fork() : -1;
  if (pid == 0) {
    const rlimit noCore{0, 0};
    if (::dup2(fdOut, 1) < 0 || ::dup2(fdErr, 2) < 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0) {
      ::_exit(126);
    }
    ::execve(strProgram.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (fdOut >= 0) ::close(fdOut);
  if (fdErr >= 0) ::close(fdErr);
  if (pid < 0) return end;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int nStatus = 0;
  pid_t nDone = 0;
  while ((nDone = ::waitpid(pid, &nStatus, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (nDone == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &nStatus, 0);
  } else {
    end.bEnded = nDone == pid;
    if (WIFSIGNALED(nStatus)) end.nSignal = WTERMSIG(nStatus);
    if (WIFEXITED(nStatus)) end.nExitCode = WEXITSTATUS(nStatus);
  }
  end.strOut = ReadWholeFile(strOut);
  end.strErr = ReadWholeFile(strErr);
  return end;
}

std::string LogFileOf(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string strName = entry.path().filename().string();
    if (strName.starts_with("Crash_") && strName.ends_with(".log")) return ReadWholeFile(entry.path());
  }
  return {};
}

struct CrashCase {
  const char* szName;
  const char* szHow;    // how the probe dies (see the probe)
  int nSignal;          // the signal it has to die of
  const char* szWhere;  // main, writer or held (see the probe)
  bool bHostHandler;    // a handler of the host's own was installed before
  bool bCrashFlush;
  bool bX86Only;
};

class CrashFlushTest : public ::testing::TestWithParam<CrashCase> {};

// The child dies of the very signal, after the host's handler when there is one. With crash
// flush, a crash on another thread than the writer finds every message in the file, although
// all were still queued a moment before, behind a held-up writer or one that nobody woke; a crash
// on the writer itself, or with the writer held up, still ends the process within the bound.
TEST_P(CrashFlushTest, DiesOfItsSignalWithWhatWasAcceptedInTheFile) {
  const CrashCase& c = GetParam();
#if !defined(__x86_64__) && !defined(__i386__)
  if (c.bX86Only) {
    GTEST_SKIP() << "only x86 traps on an integer division by zero, and raises SIGILL for "
                    "__builtin_trap";
  }
#endif
  TempDir dir;
  std::vector<std::string> args{dir.Path().string(), c.szHow, c.szWhere};
  if (c.bHostHandler) args.push_back("host");
  if (!c.bCrashFlush) args.push_back("off");
  const ChildEnd end = RunProbe(dir, args);
  const std::string strReport = "out:\n" + end.strOut + "err:\n" + end.strErr;
  ASSERT_TRUE(end.bEnded) << "still running at the limit\n" << strReport;
  EXPECT_EQ(end.nSignal, c.nSignal) << "exit code " << end.nExitCode << "\n" << strReport;
  EXPECT_NE(end.strOut.find("logged\n"), std::string::npos) << strReport;
  char szHostMark[32];
  std::snprintf(szHostMark, sizeof szHostMark, "host handler %02d\n", c.nSignal);
  EXPECT_EQ(end.strOut.find(szHostMark) != std::string::npos, c.bHostHandler) << strReport;
  const bool bWriterFree = std::strcmp(c.szWhere, "writer") != 0 && std::strcmp(c.szWhere, "held") != 0;
  if (c.bCrashFlush && bWriterFree) {
    // One thread's messages, as many as it printed, or every thread's.
    const std::size_t nAt = end.strOut.find("accepted ");
    if (nAt != std::string::npos) {
      EXPECT_TRUE(numbered::HasEveryMessageOnce(LogFileOf(dir), 1, std::atoi(end.strOut.c_str() + nAt + 9)));
    } else {
      EXPECT_TRUE(numbered::HasEveryMessageOnce(LogFileOf(dir), kThreads, kEach));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashFlushTest,
    ::testing::Values(
        CrashCase{"Segv", "segv", SIGSEGV, "main", true, true, false},
        CrashCase{"Bus", "bus", SIGBUS, "main", true, true, false},
        CrashCase{"Fpe", "fpe", SIGFPE, "main", true, true, true},
        CrashCase{"Ill", "ill", SIGILL, "main", true, true, true},
        CrashCase{"Abort", "abort", SIGABRT, "main", true, true, false},
        CrashCase{"SegvDefaultAction", "segv", SIGSEGV, "main", false, true, false},
        CrashCase{"AbortDefaultAction", "abort", SIGABRT, "main", false, true, false},
        // The thread that switched crash flush on got an alternate signal stack.
        CrashCase{"StackOverflow", "overflow", SIGSEGV, "main", false, true, false},
        CrashCase{"SegvOnTheWriter", "segv", SIGSEGV, "writer", true, true, false},
        CrashCase{"AbortOnTheWriter", "abort", SIGABRT, "writer", false, true, false},
        // Only the handler can wake the writer.
        CrashCase{"SegvWithTheWriterAsleep", "segv", SIGSEGV, "asleep", false, true, false},
        // The second thread to die waits until the first has flushed.
        CrashCase{"SegvOnTwoThreads", "segv", SIGSEGV, "two", true, true, false},
        CrashCase{"AbortOnTwoThreads", "abort", SIGABRT, "two", false, true, false},
        CrashCase{"SegvWithTheWriterHeld", "segv", SIGSEGV, "held", true, true, false},
        CrashCase{"AbortWithTheWriterHeld", "abort", SIGABRT, "held", false, true, false},
        // A signal lands on a thread between its claim of a queue cell and the publish: the
        // messages that other threads queued behind that cell are written all the same.
        CrashCase{"SegvSentBetweenClaimAndPublish", "segv", SIGSEGV, "claimed", false, true, false},
        CrashCase{"AbortSentBetweenClaimAndPublish", "abort", SIGABRT, "claimed", true, true, false},
        // Likewise between its claim of a free record and handing the pool's cell on, where the
        // writer waits to put a record back.
        CrashCase{"SegvSentBetweenPoolClaimAndHandOn", "segv", SIGSEGV, "poolclaimed", false, true,
                  false},
        CrashCase{"AbortSentBetweenPoolClaimAndHandOn", "abort", SIGABRT, "poolclaimed", true, true,
                  false},
        CrashCase{"SegvWithoutCrashFlush", "segv", SIGSEGV, "main", true, false, false},
        CrashCase{"AbortWithoutCrashFlush", "abort", SIGABRT, "main", true, false, false}),
    CaseName());

// Up to LOG_CRASH_FLUSH_ENGINES engines at once, switched on and off from many threads; while
// any is on the handlers are ours, and once the last is off or destroyed they are as they were.
TEST(CrashFlushTable, TakesEnginesUpToItsSizeAndPutsTheHandlersBackWhenEmpty) {
  struct sigaction before[5] {};
  const int nSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  for (int i = 0; i < 5; ++i) ::sigaction(nSignals[i], nullptr, &before[i]);
  {
    std::vector<std::unique_ptr<CLogEngine>> engines;
    for (std::size_t i = 0; i < LOG_CRASH_FLUSH_ENGINES + 8; ++i) {
      engines.push_back(std::make_unique<CLogEngine>(1));
    }
    std::size_t nOn = 0;
    for (auto& pEngine : engines) nOn += pEngine->SetCrashFlush(true) ? 1 : 0;
    EXPECT_EQ(nOn, LOG_CRASH_FLUSH_ENGINES);
    EXPECT_TRUE(engines[0]->SetCrashFlush(true));  // on already
    EXPECT_FALSE(engines.back()->SetCrashFlush(true));
    EXPECT_TRUE(engines[3]->SetCrashFlush(false));
    EXPECT_TRUE(engines.back()->SetCrashFlush(true));  // the place given up is free again
    struct sigaction during {};
    ::sigaction(SIGSEGV, nullptr, &during);
    EXPECT_NE(during.sa_sigaction, before[0].sa_sigaction);

    // Each thread switches its own engines on and off, racing the others.
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 8; ++t) {
      threads.emplace_back([&engines, t] {
        for (int nRound = 0; nRound < 200; ++nRound) {
          for (std::size_t i = t; i < engines.size(); i += 8) engines[i]->SetCrashFlush(nRound % 2 == 0);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    // Every engine was switched off last; some are switched on again and left on.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(engines[i]->SetCrashFlush(true));
  }
  for (int i = 0; i < 5; ++i) {
    struct sigaction after {};
    ::sigaction(nSignals[i], nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before[i].sa_sigaction) << "signal " << nSignals[i];
  }
}

}  // namespace
