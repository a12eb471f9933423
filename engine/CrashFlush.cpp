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

// This thread's claim note, once it has one.
constinit thread_local void* t_pClaimNote = nullptr;

}  // namespace

// The claim notes of every thread that ever logged. A thread takes its note at its first
// message and keeps it; a thread that starts later in the place of one that ended (same
// pthread_t) takes that one's note again. Threads beyond the table share a spare note, owned by
// none and so never taken for a dying thread's: their claims are not passed over.
CLogEngine::ClaimNote CLogEngine::s_claimNotes[kMaxClaimNotes];
CLogEngine::ClaimNote CLogEngine::s_spareClaimNote;

CLogEngine::ClaimNote& CLogEngine::ThisThreadsClaimNote() {
  if (t_pClaimNote) return *static_cast<ClaimNote*>(t_pClaimNote);
  const std::uintptr_t nSelf = platform::ThisThreadId();
  ClaimNote* pNote = &s_spareClaimNote;
  for (ClaimNote& note : s_claimNotes) {
    std::uintptr_t nThread = note.nThread.load();
    if (nThread == 0 && note.nThread.compare_exchange_strong(nThread, nSelf)) nThread = nSelf;
    if (nThread == nSelf) {
      pNote = &note;
      break;
    }
  }
  t_pClaimNote = pNote;
  return *pNote;
}

bool CLogEngine::IsClaimOfDyingThread(QueuePos nPos) const {
  for (const ClaimNote& note : s_claimNotes) {
    const std::uintptr_t nThread = note.nThread.load(std::memory_order_relaxed);
    if (nThread == 0) break;  // notes are taken in order and never given up
    if (note.pRing.load(std::memory_order_acquire) == &m_ringQueue &&
        note.nPos.load(std::memory_order_relaxed) == nPos && platform::IsDyingThread(nThread)) {
      return true;
    }
  }
  return false;
}

bool CLogEngine::PopQueued(Slot& nSlot) {
  if (m_ringQueue.TryPop(nSlot)) return true;
  // A cell passed over and published since (its thread outlived the signal after all): its
  // record is served late rather than never, and the cell is free for its next lap.
  for (int i = 0; i < m_nSkippedCount; ++i) {
    if (m_ringQueue.TryPopSkipped(m_nSkipped[i], nSlot)) {
      m_nSkipped[i] = m_nSkipped[--m_nSkippedCount];
      return true;
    }
  }
  // During a crash flush, the cell due next may be one that a dying thread claimed, which it will
  // never publish; the records that other threads queued behind it are served past it. A note
  // that names the position without its thread having won the claim only makes a record of a
  // live thread come late.
  if (!m_bCrashFlushing.load(std::memory_order_acquire) || m_nSkippedCount == kMaxSkipped) {
    return false;
  }
  const QueuePos nPos = m_ringQueue.PopPosition();
  if (!IsClaimOfDyingThread(nPos) || !m_ringQueue.SkipUnpublished(nPos)) return false;
  m_nSkipped[m_nSkippedCount++] = nPos;
  return m_ringQueue.TryPop(nSlot) || PopQueued(nSlot);
}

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
    pEngine->m_bCrashFlushing.store(true);
    pEngine->m_hWakeEvent.Set();
  }
  for (std::size_t i = 0; i < kMaxCrashFlushEngines; ++i) {
    if (!pEngines[i]) continue;
    while (!pEngines[i]->HasServedUpTo(nMarks[i]) && MonotonicNanoseconds() < nDeadline) {
      timespec ts{0, 1000000};
      ::nanosleep(&ts, nullptr);
    }
  }
  // A process that outlives the signal (a handler before ours recovers) gets its writers back as
  // they were.
  for (CLogEngine* pEngine : pEngines) {
    if (pEngine) pEngine->m_bCrashFlushing.store(false);
  }
  g_nHandlersInside.fetch_sub(1);
}
