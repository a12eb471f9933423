#include "platform/FatalSignals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CaseName.h"

namespace {

std::atomic<int> g_nHookRuns{0};
std::atomic<int> g_nHookSignal{0};
std::atomic<int> g_nHostRuns{0};
std::atomic<int> g_nHookRunsSeenByHost{-1};

void Hook(int nSignal) {
  g_nHookSignal = nSignal;
  g_nHookRuns.fetch_add(1);
}

// The host's own handler; it returns, so that the test process goes on.
void HostHandler(int) {
  g_nHookRunsSeenByHost = g_nHookRuns.load();
  g_nHostRuns.fetch_add(1);
}

void LaterHandler(int) {}

void Install(int nSignal, void (*pfnHandler)(int)) {
  struct sigaction action {};
  action.sa_handler = pfnHandler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(nSignal, &action, nullptr), 0);
}

void (*CurrentHandler(int nSignal))(int) {
  struct sigaction current {};
  ::sigaction(nSignal, nullptr, &current);
  return current.sa_handler;
}

// Every fatal signal's handler as it was before the test, put back after it.
class FatalSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < std::size(platform::kFatalSignals); ++i) {
      ::sigaction(platform::kFatalSignals[i], nullptr, &m_saved[i]);
    }
    g_nHookRuns = 0;
    g_nHostRuns = 0;
    g_nHookRunsSeenByHost = -1;
  }
  void TearDown() override {
    platform::RemoveFatalSignalHook();
    for (std::size_t i = 0; i < std::size(platform::kFatalSignals); ++i) {
      ::sigaction(platform::kFatalSignals[i], &m_saved[i], nullptr);
    }
  }

 private:
  struct sigaction m_saved[std::size(platform::kFatalSignals)] {};
};

struct SignalCase {
  const char* szName;
  int nSignal;
};

class SentSignalTest : public FatalSignalsTest, public ::testing::WithParamInterface<SignalCase> {};

// A signal that a call sent (as abort does) runs the hook, then is sent again to the handler that
// was there before, which then stays in place.
TEST_P(SentSignalTest, RunsTheHookThenTheHandlerInstalledBefore) {
  const int nSignal = GetParam().nSignal;
  Install(nSignal, HostHandler);
  ASSERT_TRUE(platform::InstallFatalSignalHook(Hook));
  EXPECT_NE(CurrentHandler(nSignal), HostHandler);
  ::raise(nSignal);
  EXPECT_EQ(g_nHookRuns.load(), 1);
  EXPECT_EQ(g_nHookSignal.load(), nSignal);
  EXPECT_EQ(g_nHostRuns.load(), 1);
  EXPECT_EQ(g_nHookRunsSeenByHost.load(), 1);
  EXPECT_EQ(CurrentHandler(nSignal), HostHandler);
}

INSTANTIATE_TEST_SUITE_P(Signals, SentSignalTest,
                         ::testing::Values(SignalCase{"Segv", SIGSEGV}, SignalCase{"Bus", SIGBUS},
                                           SignalCase{"Fpe", SIGFPE}, SignalCase{"Ill", SIGILL},
                                           SignalCase{"Abort", SIGABRT}),
                         CaseName());

// Removal puts back what was there before ours, except where another handler was installed on
// top of ours: that one stays. Installing twice keeps the first handlers found.
TEST_F(FatalSignalsTest, RemovalPutsBackTheHandlersBeforeButKeepsOnesInstalledLater) {
  for (const int nSignal : platform::kFatalSignals) Install(nSignal, HostHandler);
  ASSERT_TRUE(platform::InstallFatalSignalHook(Hook));
  ASSERT_TRUE(platform::InstallFatalSignalHook(Hook));
  Install(SIGILL, LaterHandler);
  platform::RemoveFatalSignalHook();
  for (const int nSignal : platform::kFatalSignals) {
    EXPECT_EQ(CurrentHandler(nSignal), nSignal == SIGILL ? LaterHandler : HostHandler)
        << "signal " << nSignal;
  }
}

TEST(AlternateSignalStack, ThreadGetsOneAndKeepsIt) {
  std::thread([] {
    ASSERT_TRUE(platform::EnsureAlternateSignalStack());
    stack_t first{}, second{};
    ASSERT_EQ(::sigaltstack(nullptr, &first), 0);
    EXPECT_EQ(first.ss_flags & SS_DISABLE, 0);
    ASSERT_TRUE(platform::EnsureAlternateSignalStack());
    ASSERT_EQ(::sigaltstack(nullptr, &second), 0);
    EXPECT_EQ(second.ss_sp, first.ss_sp);
  }).join();
}

// What a host handler installed before ours is told: a fault with the kernel's code and the
// address that faulted, a sent signal with the sender's code, process and value, as if ours had
// not been there.
struct SeenInfo {
  std::atomic<int> nRuns{0};
  int nCode = 0;
  void* pAddr = nullptr;
  pid_t nPid = 0;
  int nValue = 0;
};
SeenInfo g_seen;
void* g_pGuardPage = nullptr;
constexpr long kPageSize = 4096;

void InfoHostHandler(int, siginfo_t* pInfo, void*) {
  g_seen.nCode = pInfo->si_code;
  g_seen.pAddr = pInfo->si_addr;
  g_seen.nPid = pInfo->si_pid;
  g_seen.nValue = pInfo->si_value.sival_int;
  // A fault is cured, so that the instruction succeeds when it runs again.
  if (g_pGuardPage) ::mprotect(g_pGuardPage, kPageSize, PROT_READ | PROT_WRITE);
  g_seen.nRuns.fetch_add(1);
}

[[gnu::noinline, gnu::no_sanitize("address", "undefined", "thread")]] void WriteTo(char* p) {
  *static_cast<volatile char*>(p) = 1;
}

struct InfoCase {
  const char* szName;
  int nSignal;
  int nExpectedCode;
  void (*pfnSend)(int nSignal);  // null: a real fault on the guard page
};

class HostSeesSignalAsItCame : public FatalSignalsTest,
                               public ::testing::WithParamInterface<InfoCase> {};

TEST_P(HostSeesSignalAsItCame, WithItsCodeAddressSenderAndValue) {
  const InfoCase& c = GetParam();
  g_seen.nRuns = 0;
  g_seen.nCode = 0;
  g_seen.pAddr = nullptr;
  struct sigaction host {};
  host.sa_sigaction = InfoHostHandler;
  host.sa_flags = SA_SIGINFO;
  sigemptyset(&host.sa_mask);
  ASSERT_EQ(::sigaction(c.nSignal, &host, nullptr), 0);
  ASSERT_TRUE(platform::InstallFatalSignalHook(Hook));
  char* pFault = nullptr;
  if (c.pfnSend) {
    c.pfnSend(c.nSignal);
  } else {
    void* pMap = ::mmap(nullptr, kPageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pMap, MAP_FAILED);
    g_pGuardPage = pMap;
    pFault = static_cast<char*>(pMap) + 24;
    WriteTo(pFault);
  }
  // A sent signal may reach the handler a moment later under a sanitizer's runtime.
  for (int i = 0; i < 2000 && g_seen.nRuns.load() == 0; ++i) ::usleep(1000);
  if (g_pGuardPage) {
    ::munmap(g_pGuardPage, kPageSize);
    g_pGuardPage = nullptr;
  }
  EXPECT_EQ(g_nHookRuns.load(), 1);
  ASSERT_EQ(g_seen.nRuns.load(), 1);
  EXPECT_EQ(g_seen.nCode, c.nExpectedCode);
  if (c.pfnSend) {
    EXPECT_EQ(g_seen.nPid, ::getpid());
    if (c.nExpectedCode == SI_QUEUE) {
      EXPECT_EQ(g_seen.nValue, 4242);
    }
  } else {
    EXPECT_EQ(g_seen.pAddr, pFault);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HostSeesSignalAsItCame,
    ::testing::Values(InfoCase{"FaultOnAGuardPage", SIGSEGV, SEGV_ACCERR, nullptr},
                      InfoCase{"QueuedSegvWithAValue", SIGSEGV, SI_QUEUE,
                               [](int nSignal) {
                                 ::pthread_sigqueue(::pthread_self(), nSignal, sigval{4242});
                               }},
                      InfoCase{"RaisedAbort", SIGABRT, SI_TKILL, [](int nSignal) { ::raise(nSignal); }},
                      InfoCase{"QueuedBus", SIGBUS, SI_QUEUE,
                               [](int nSignal) {
                                 ::pthread_sigqueue(::pthread_self(), nSignal, sigval{4242});
                               }}),
    CaseName());

// Child processes that die of a fatal signal, telling through a pipe which handlers ran: "k" for
// each run of the hook, "h" for each run of the host's handler.
namespace child {

int g_fdNotes = -1;

void Note(char c) {
  [[maybe_unused]] const ssize_t n = ::write(g_fdNotes, &c, 1);
}

void NotingHook(int) { Note('k'); }

// A crash reporter's handler, installed on top of whatever is there and handing on to it: by a
// direct call, or by putting it back and letting the signal come again.
bool g_bHostCallsOn = true;
struct sigaction g_hostPrevious[NSIG];

bool IsFunction(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void ReporterHandler(int nSignal, siginfo_t* pInfo, void* pContext) {
  Note('h');
  const struct sigaction& previous = g_hostPrevious[nSignal];
  if (g_bHostCallsOn && IsFunction(previous)) {
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
      previous.sa_sigaction(nSignal, pInfo, pContext);
    } else {
      previous.sa_handler(nSignal);
    }
    return;
  }
  ::sigaction(nSignal, &previous, nullptr);
  if (pInfo->si_code <= 0) ::raise(nSignal);
}

void InstallReporter() {
  for (const int nSignal : platform::kFatalSignals) {
    struct sigaction reporter {};
    reporter.sa_sigaction = ReporterHandler;
    reporter.sa_flags = SA_SIGINFO;
    sigemptyset(&reporter.sa_mask);
    ::sigaction(nSignal, &reporter, &g_hostPrevious[nSignal]);
  }
}

void RemoveReporter() {
  for (const int nSignal : platform::kFatalSignals) {
    ::sigaction(nSignal, &g_hostPrevious[nSignal], nullptr);
  }
}

[[gnu::noinline, gnu::no_sanitize("address", "undefined", "thread")]] void Crash(int nSignal) {
  if (nSignal == SIGABRT) std::abort();
  volatile int* volatile pNull = nullptr;
  *pNull = 1;
}

struct End {
  bool bEnded = false;  // false: still running at the limit, then killed
  int nSignal = 0;
  int nExitCode = -1;
  std::string strNotes;
};

// Runs fnBody in a child process whose fatal signals start at their default actions (not a
// sanitizer's), with no core dump, and collects its notes until it ends, at most 20 s.
template <typename Body>
End Run(Body fnBody) {
  End end;
  int fds[2];
  if (::pipe(fds) != 0) return end;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    g_fdNotes = fds[1];
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (const int nSignal : platform::kFatalSignals) ::signal(nSignal, SIG_DFL);
    fnBody();
    ::_exit(100);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return end;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[256];
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    pollfd pfd{fds[0], POLLIN, 0};
    const int nWait = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    if (::poll(&pfd, 1, nWait) <= 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    // A circle of handlers notes for ever: the first notes tell enough.
    if (end.strNotes.size() < 64) end.strNotes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int nStatus = 0;
  pid_t nDone = ::waitpid(pid, &nStatus, WNOHANG);
  for (int i = 0; nDone == 0 && i < 1000; ++i) {
    ::usleep(1000);
    nDone = ::waitpid(pid, &nStatus, WNOHANG);
  }
  if (nDone == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &nStatus, 0);
    return end;
  }
  end.bEnded = true;
  if (WIFSIGNALED(nStatus)) end.nSignal = WTERMSIG(nStatus);
  if (WIFEXITED(nStatus)) end.nExitCode = WEXITSTATUS(nStatus);
  return end;
}

int Count(const std::string& strNotes, char c) {
  return static_cast<int>(std::count(strNotes.begin(), strNotes.end(), c));
}

}  // namespace child

struct OrderCase {
  const char* szName;
  const char* szSteps;  // "O+"/"O-": ours installed/removed; "H+"/"H-": the reporter's
  bool bHookRuns;       // the hook is on and in the chain when the signal comes
  bool bReporterRuns;   // the reporter is in the chain when the signal comes
};

void PrintTo(const OrderCase& c, std::ostream* pOut) { *pOut << '"' << c.szSteps << '"'; }

class HandlerOrder : public ::testing::TestWithParam<std::tuple<OrderCase, int, bool>> {};

// Whatever the order in which ours and a reporter's handler were installed and removed, the
// process dies of its signal, and each handler in the chain runs once.
TEST_P(HandlerOrder, DiesOfItsSignalWithEachHandlerRunOnce) {
  const auto& [c, nSignal, bReporterCalls] = GetParam();
  const child::End end = child::Run([&] {
    child::g_bHostCallsOn = bReporterCalls;
    std::istringstream steps(c.szSteps);
    for (std::string strStep; steps >> strStep;) {
      if (strStep == "O+") platform::InstallFatalSignalHook(child::NotingHook);
      if (strStep == "O-") platform::RemoveFatalSignalHook();
      if (strStep == "H+") child::InstallReporter();
      if (strStep == "H-") child::RemoveReporter();
    }
    child::Crash(nSignal);
  });
  ASSERT_TRUE(end.bEnded) << "still running at the limit; notes " << end.strNotes;
  EXPECT_EQ(end.nSignal, nSignal) << "exit code " << end.nExitCode;
  EXPECT_EQ(child::Count(end.strNotes, 'k'), c.bHookRuns ? 1 : 0) << end.strNotes;
  EXPECT_EQ(child::Count(end.strNotes, 'h'), c.bReporterRuns ? 1 : 0) << end.strNotes;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, HandlerOrder,
    ::testing::Combine(
        ::testing::Values(
            OrderCase{"Ours", "O+", true, false},
            OrderCase{"ReporterThenOurs", "H+ O+", true, true},
            OrderCase{"OursThenReporter", "O+ H+", true, true},
            OrderCase{"OursOffBeneathReporter", "O+ H+ O-", false, true},
            OrderCase{"OursOnAgainBeneathReporter", "O+ H+ O- O+", true, true},
            OrderCase{"OursOffAndOnTwiceBeneathReporter", "O+ H+ O- O+ O- O+", true, true},
            OrderCase{"ReporterRemovedAboveOurs", "O+ H+ H-", true, false},
            OrderCase{"BothRemoved", "O+ H+ O- H-", false, false},
            OrderCase{"BothRemovedThenOurs", "O+ H+ O- H- O+", true, false},
            OrderCase{"ReporterRemovedAfterOursOnAgain", "O+ H+ O- O+ H-", true, false},
            OrderCase{"OursRemovedAboveReporter", "H+ O+ O-", false, true},
            OrderCase{"OursOnAgainAboveReporter", "H+ O+ O- O+", true, true},
            OrderCase{"ReporterPutsBackWhatItFound", "H+ O+ H-", false, false},
            OrderCase{"OursAfterReporterPutBackWhatItFound", "H+ O+ H- O+", true, false},
            OrderCase{"ReporterBetweenOursOffAndOn", "O+ O- H+ O+", true, true}),
        ::testing::Values(SIGSEGV, SIGABRT), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<OrderCase, int, bool>>& param) {
      return std::string(std::get<0>(param.param).szName) +
             (std::get<1>(param.param) == SIGSEGV ? "_Segv" : "_Abort") +
             (std::get<2>(param.param) ? "_ReporterCalls" : "_ReporterPutsBack");
    });

// Threads that die at once run the hook once: the others wait for it, then die without running
// it again, even while the first is still in the handler installed before ours.
TEST(FatalSignalsThreads, SeveralThreadsDyingAtOnceRunTheHookOnce) {
  const child::End end = child::Run([] {
    struct sigaction slowHost {};
    slowHost.sa_handler = [](int nSignal) {
      child::Note('h');
      ::usleep(300000);
      ::signal(nSignal, SIG_DFL);
    };
    sigemptyset(&slowHost.sa_mask);
    ::sigaction(SIGSEGV, &slowHost, nullptr);
    platform::InstallFatalSignalHook([](int) {
      child::Note('k');
      ::usleep(100000);
    });
    std::atomic<bool> bGo{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([&] {
        while (!bGo) std::this_thread::yield();
        child::Crash(SIGSEGV);
      });
    }
    bGo = true;
    for (auto& thread : threads) thread.join();
  });
  ASSERT_TRUE(end.bEnded);
  EXPECT_EQ(end.nSignal, SIGSEGV) << "exit code " << end.nExitCode;
  EXPECT_EQ(child::Count(end.strNotes, 'k'), 1) << end.strNotes;
  EXPECT_GE(child::Count(end.strNotes, 'h'), 1) << end.strNotes;
}

}  // namespace
