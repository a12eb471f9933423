// Crash flush: the engines that asked for it, and what a fatal signal does for them before the
// process dies: each writer is woken and given a bounded time to write what was accepted before.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>

#include "engine/LogEngine.h"
#include "platform/FatalSignals.h"

namespace {

// The handler reads the table without a lock; registration writes it under g_mtxRegister, which
// also orders the installation of the handlers with it. An engine leaves the table before it is
// destroyed and then waits for every handler that might still have read it: a handler counts
// itself in before it reads the table, the engine clears its entry before it reads the count,
// all sequentially consistent, so one of them sees the other.
constexpr std::size_t kMaxCrashFlushEngines = LOG_CRASH_FLUSH_ENGINES;
std::atomic<CLogEngine*> g_pEngines[kMaxCrashFlushEngines];
std::atomic<int> g_nHandlersInside{0};
std::mutex g_mtxRegister;
std::size_t g_nRegistered = 0;  // guarded by g_mtxRegister

long long MonotonicNanoseconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Whether a thread of this process has the kernel thread id; false for a writer that ended, or
// one of the parent of a forked child, which copied the engine but not its threads.
bool IsThreadOfThisProcess(int nTid) {
  return ::syscall(SYS_tgkill, ::getpid(), nTid, 0) == 0 || errno != ESRCH;
}

}  // namespace

bool CLogEngine::SetCrashFlush(bool bOn) {
  std::lock_guard lock(g_mtxRegister);
  if (bOn == m_bCrashFlush) return true;
  if (bOn) {
    std::atomic<CLogEngine*>* pFree = nullptr;
    for (auto& pEntry : g_pEngines) {
      if (pEntry.load() == nullptr) {
        pFree = &pEntry;
        break;
      }
    }
    if (!pFree) return false;
    if (g_nRegistered == 0 && !platform::InstallFatalSignalHook(FlushForCrash)) return false;
    pFree->store(this);
    ++g_nRegistered;
    // The thread that opts in is most often the one whose deep recursion would overflow.
    platform::EnsureAlternateSignalStack();
  } else {
    for (auto& pEntry : g_pEngines) {
      CLogEngine* pExpected = this;
      if (pEntry.compare_exchange_strong(pExpected, nullptr)) break;
    }
    // A handler that read the entry before it was cleared may still wait on this writer, for
    // LOG_CRASH_FLUSH_TIMEOUT at most, and the process is dying then anyway.
    while (g_nHandlersInside.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The last one out leaves nothing of the library in the handlers, which may be unloaded.
    if (--g_nRegistered == 0) platform::RemoveFatalSignalHook();
  }
  m_bCrashFlush = bOn;
  return true;
}

// Inside the signal handler: atomics, system calls and the engines' wake events, which set an
// atomic and make one futex call. No lock, no allocation. The writers themselves run ordinary
// code meanwhile (locks, the outputs, the write-through write), which is why they are only
// waited for, and only so long.
void CLogEngine::FlushForCrash(int /*nSignal*/) {
  g_nHandlersInside.fetch_add(1);
  const long long nDeadline =
      MonotonicNanoseconds() +
      std::chrono::duration_cast<std::chrono::nanoseconds>(LOG_CRASH_FLUSH_TIMEOUT).count();
  const int nSelf = static_cast<int>(::gettid());

  // Every writer is woken first, so that they all work at once. A wake-up is needed even though
  // each caller wakes the writer after publishing: the signal may have stopped this very thread
  // between the two. A writer that did not sleep only looks at the queue once more.
  QueuePos nMarks[kMaxCrashFlushEngines] = {};
  CLogEngine* pEngines[kMaxCrashFlushEngines] = {};
  for (std::size_t i = 0; i < kMaxCrashFlushEngines; ++i) {
    CLogEngine* pEngine = g_pEngines[i].load();
    const int nWriterTid = pEngine ? pEngine->m_nWriterTid.load(std::memory_order_relaxed) : 0;
    // A crash on a writer leaves its engine be: the writer cannot be waited for from inside
    // itself, nor one that is not there.
    // Nor one that holds its records: it serves none of them until its owner releases them.
    if (nWriterTid == nSelf || (nWriterTid != 0 && !IsThreadOfThisProcess(nWriterTid)) ||
        (pEngine && pEngine->IsHolding())) {
      pEngine = nullptr;
    }
    pEngines[i] = pEngine;
    if (!pEngine) continue;
    nMarks[i] = pEngine->m_ringQueue.PushPosition();
    pEngine->m_hWakeEvent.Set();
  }
  for (std::size_t i = 0; i < kMaxCrashFlushEngines; ++i) {
    if (!pEngines[i]) continue;
    while (!pEngines[i]->HasServedUpTo(nMarks[i]) && MonotonicNanoseconds() < nDeadline) {
      timespec ts{0, 1000000};
      ::nanosleep(&ts, nullptr);
    }
  }
  g_nHandlersInside.fetch_sub(1);
}
