#include "platform/FatalSignals.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <iterator>

namespace platform {
namespace {

constexpr std::size_t kSignalCount = std::size(kFatalSignals);

// The handlers found at installation, read by the handler: written only while ours is not
// installed for that signal, or by the kernel as it installs ours.
struct sigaction g_previous[kSignalCount];
std::atomic<FatalSignalHook> g_pfnHook{nullptr};
// The thread running the hook, or 0. Another thread that dies meanwhile waits for it this long at
// most, far more than any hook should take.
std::atomic<int> g_nHookThread{0};
constexpr long kLongestWaitForOtherHookMs = 10000;

int SignalIndex(int nSignal) {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kFatalSignals[i] == nSignal) return static_cast<int>(i);
  }
  return -1;
}

void SleepOneMillisecond() {
  timespec ts{0, 1000000};
  ::nanosleep(&ts, nullptr);
}

// A fault that the kernel raised for an instruction comes back when the instruction runs again,
// which it does once the handler returns: the handler put back then sees the true fault, with its
// address and registers. A signal sent by a call (abort, raise, kill) has to be sent again.
bool ComesBackByItself(int nSignal, const siginfo_t* pInfo) {
  return nSignal != SIGABRT && pInfo != nullptr && pInfo->si_code > 0;
}

void SendAgain(int nSignal, siginfo_t* pInfo) {
  // To this thread with the same details; pending until the handler returns, as the signal is
  // blocked while it runs.
  if (pInfo == nullptr || ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), nSignal, pInfo) != 0) {
    ::raise(nSignal);
  }
}

void RunHookInTurn(int nSignal) {
  const int nSelf = static_cast<int>(::gettid());
  for (long nWaited = 0;; ++nWaited) {
    int nRunning = 0;
    if (g_nHookThread.compare_exchange_strong(nRunning, nSelf)) break;
    // A fault inside the hook itself: this thread cannot wait for itself.
    if (nRunning == nSelf || nWaited >= kLongestWaitForOtherHookMs) return;
    SleepOneMillisecond();
  }
  if (const FatalSignalHook pfnHook = g_pfnHook.load()) pfnHook(nSignal);
  g_nHookThread.store(0);
}

void OnFatalSignal(int nSignal, siginfo_t* pInfo, void* /*pContext*/) {
  const int nSavedErrno = errno;
  RunHookInTurn(nSignal);
  const int nIndex = SignalIndex(nSignal);
  if (nIndex >= 0) ::sigaction(nSignal, &g_previous[nIndex], nullptr);
  if (!ComesBackByItself(nSignal, pInfo)) SendAgain(nSignal, pInfo);
  errno = nSavedErrno;
}

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == OnFatalSignal;
}

}  // namespace

bool InstallFatalSignalHook(FatalSignalHook pfnHook) {
  g_pfnHook.store(pfnHook);
  struct sigaction ours {};
  ours.sa_sigaction = OnFatalSignal;
  // On the alternate stack where the thread has one; the signal itself stays blocked while the
  // handler runs, so the same fault inside it ends the process at once.
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  bool bInstalled[kSignalCount] = {};
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    if (::sigaction(kFatalSignals[i], nullptr, &current) != 0) break;
    if (IsOurs(current)) {
      bInstalled[i] = true;
      continue;
    }
    // The kernel swaps the handlers in one call, so no handler installed meanwhile is lost.
    if (::sigaction(kFatalSignals[i], &ours, &g_previous[i]) != 0) break;
    bInstalled[i] = true;
  }
  if (std::all_of(std::begin(bInstalled), std::end(bInstalled), [](bool b) { return b; })) {
    return true;
  }
  RemoveFatalSignalHook();
  return false;
}

void RemoveFatalSignalHook() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    if (::sigaction(kFatalSignals[i], nullptr, &current) == 0 && IsOurs(current)) {
      ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    }
  }
}

bool EnsureAlternateSignalStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0) return false;
  if ((current.ss_flags & SS_DISABLE) == 0) return true;
  // Room for the handler and a sanitizer's share, below a guard page that stops an overflow of
  // the handler itself.
  const long nPage = ::sysconf(_SC_PAGESIZE);
  const long nWanted = std::max<long>(64 * 1024, 4 * ::sysconf(_SC_SIGSTKSZ));
  const std::size_t nSize = static_cast<std::size_t>((nWanted + nPage - 1) / nPage * nPage);
  void* pMap = ::mmap(nullptr, nSize + static_cast<std::size_t>(nPage), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (pMap == MAP_FAILED) return false;
  ::mprotect(pMap, static_cast<std::size_t>(nPage), PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(pMap) + nPage;
  stack.ss_size = nSize;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(pMap, nSize + static_cast<std::size_t>(nPage));
    return false;
  }
  return true;
}

}  // namespace platform
