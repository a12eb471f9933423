#include "platform/FatalSignals.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <iterator>

#include "platform/KeepLoaded.h"

namespace platform {
namespace {

constexpr std::size_t kSignalCount = std::size(kFatalSignals);

// The handlers found at installation, read by the handler: written only while ours is in no
// chain of that signal, or by the kernel as it installs ours.
struct sigaction g_previous[kSignalCount];
// Whether ours is in the chain of each signal: installed, and neither taken out by removal nor
// handed on from. It may stand beneath a handler installed on top of it later, which hands on to
// ours; installing ours on top of that one again would make the two hand the signal to each
// other for ever. Cleared by the handler, the rest only by installation and removal.
std::atomic<bool> g_bLinked[kSignalCount];
// The hook while it is on; null while off, when the handler only hands the signal on.
std::atomic<FatalSignalHook> g_pfnHook{nullptr};

// Whether the hook ran: idle, the kernel thread id of the thread running it, or done. Other
// threads that die meanwhile wait for it this long at most, far more than any hook should take,
// and then die without running it again.
constexpr int kHookIdle = 0, kHookDone = -1;
std::atomic<int> g_nHookState{kHookIdle};
constexpr long kLongestWaitForOtherHookMs = 10000;

// The threads that entered the handler, each with the signals it was handed (a bit for each
// signal's index). A signal that comes back to ours on a thread that handed it on already has
// gone round a circle of handlers; a thread beyond the table's size is only not guarded so.
struct DyingThread {
  std::atomic<std::uintptr_t> nThread{0};
  std::atomic<unsigned> nSignalsSeen{0};
};
constexpr std::size_t kMaxDyingThreads = 64;
DyingThread g_dying[kMaxDyingThreads];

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

// Counts the calling thread in for the signal; false when it was counted in for it before.
bool EnterFirstTime(int nIndex) {
  const std::uintptr_t nSelf = ThisThreadId();
  const unsigned nBit = 1u << nIndex;
  for (DyingThread& entry : g_dying) {
    std::uintptr_t nThread = entry.nThread.load();
    if (nThread == 0 && entry.nThread.compare_exchange_strong(nThread, nSelf)) nThread = nSelf;
    if (nThread == nSelf) return (entry.nSignalsSeen.fetch_or(nBit) & nBit) == 0;
  }
  return true;
}

void ForgetDyingThreads() {
  for (DyingThread& entry : g_dying) {
    entry.nSignalsSeen.store(0);
    entry.nThread.store(0);
  }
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

// The first thread to die runs the hook; every other one that dies meanwhile waits for its end,
// so that the process does not end under it, and then dies without running it again: the hook
// costs the process its bound once, however many threads die.
void RunHookOnce(int nSignal) {
  const FatalSignalHook pfnHook = g_pfnHook.load();
  if (!pfnHook) return;
  const int nSelf = static_cast<int>(::gettid());
  int nState = kHookIdle;
  if (g_nHookState.compare_exchange_strong(nState, nSelf)) {
    pfnHook(nSignal);
    g_nHookState.store(kHookDone);
    return;
  }
  // A fault inside the hook itself (nState is this thread) goes on at once.
  for (long nWaited = 0; nState != kHookDone && nState != nSelf && nWaited < kLongestWaitForOtherHookMs;
       ++nWaited) {
    SleepOneMillisecond();
    nState = g_nHookState.load();
  }
}

void OnFatalSignal(int nSignal, siginfo_t* pInfo, void* /*pContext*/) {
  const int nSavedErrno = errno;
  const int nIndex = SignalIndex(nSignal);
  struct sigaction next {};
  if (nIndex >= 0 && EnterFirstTime(nIndex)) {
    RunHookOnce(nSignal);
    next = g_previous[nIndex];
    g_bLinked[nIndex].store(false);
  } else {
    // Handed on from here before and back again: the default action ends the circle.
    next.sa_handler = SIG_DFL;
    sigemptyset(&next.sa_mask);
  }
  ::sigaction(nSignal, &next, nullptr);
  if (!ComesBackByItself(nSignal, pInfo)) SendAgain(nSignal, pInfo);
  errno = nSavedErrno;
}

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == OnFatalSignal;
}

bool IsFunction(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

}  // namespace

std::uintptr_t ThisThreadId() { return static_cast<std::uintptr_t>(::pthread_self()); }

bool IsDyingThread(std::uintptr_t nThread) {
  for (const DyingThread& entry : g_dying) {
    if (entry.nThread.load() == nThread) return entry.nSignalsSeen.load() != 0;
  }
  return false;
}

bool InstallFatalSignalHook(FatalSignalHook pfnHook) {
  // After a fatal signal that the process outlived (a handler before ours recovered from it), the
  // next one runs the hook again.
  const int nState = g_nHookState.load();
  if (nState == kHookIdle || nState == kHookDone) {
    g_nHookState.store(kHookIdle);
    ForgetDyingThreads();
  }
  struct sigaction ours {};
  ours.sa_sigaction = OnFatalSignal;
  // On the alternate stack where the thread has one; the signal itself stays blocked while the
  // handler runs, so the same fault inside it ends the process at once.
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  bool bAll = true;
  for (std::size_t i = 0; i < kSignalCount && bAll; ++i) {
    struct sigaction current {};
    if (::sigaction(kFatalSignals[i], nullptr, &current) != 0) {
      bAll = false;
    } else if (IsOurs(current)) {
      g_bLinked[i].store(true);
    } else if (g_bLinked[i].load() && IsFunction(current)) {
      // Installed on top of ours while ours was on, and handing on to ours: ours stays where it
      // stands. One that replaced ours with the default action or "ignore" took ours out.
    } else if (::sigaction(kFatalSignals[i], &ours, &g_previous[i]) == 0) {
      // The kernel swaps the handlers in one call, so no handler installed meanwhile is lost.
      g_bLinked[i].store(true);
    } else {
      bAll = false;
    }
  }
  if (!bAll) {
    RemoveFatalSignalHook();
    return false;
  }
  g_pfnHook.store(pfnHook);
  return true;
}

void RemoveFatalSignalHook() {
  g_pfnHook.store(nullptr);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    if (::sigaction(kFatalSignals[i], nullptr, &current) == 0 && IsOurs(current)) {
      ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
      g_bLinked[i].store(false);
    }
    // Ours stays beneath a handler installed above it, which hands signals on to it: a dlclose
    // of the host's must not take its code away.
    if (g_bLinked[i].load()) KeepThisLibraryLoaded();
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
