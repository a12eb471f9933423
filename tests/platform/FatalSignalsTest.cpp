#include "platform/FatalSignals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <thread>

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

}  // namespace
