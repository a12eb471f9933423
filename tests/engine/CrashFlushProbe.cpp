// Logs numbered messages from a few threads to a log file "Crash" in a directory, then dies of a
// fatal signal, for the crash flush tests:
//   crash_flush_probe <dir> <how> <where> [host] [off]
// how:   segv (a write through a null pointer), bus (a page of a mapped file that was cut off),
//        fpe (an integer division by zero), ill (a trap instruction), abort, overflow (endless
//        recursion on the main thread);
// where: main    the main thread, just after letting the writer go on with every message still
//                queued behind it;
//        writer  inside the callback, on the writer thread;
//        held    the main thread while the writer stays held up;
//        asleep  the main thread, the messages queued without waking the sleeping writer, as
//                callers that the signal stopped just before they would have;
//        two     the main thread and another one at once, after letting the writer go on;
//        claimed   a thread that has claimed a queue position and not yet published it, the
//                  signal sent to it (segv or abort) while the others' messages wait behind;
//        poolclaimed  a thread that has claimed a record of the pool and not yet handed its cell
//                  on, the signal sent to it once the writer waits to put a record back there;
//                  the messages are "t0 m<n>", and "accepted <count>" is printed;
// host:  a handler of the host's own is installed first, which prints "host handler <signal>"
//        ("host handler 06" for SIGABRT) and lets the signal end the process;
// off:   crash flush is not switched on.
// Exits with 2 on bad arguments, 3 when a message was refused or the file did not open, 4 when
// the process outlived its crash.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/LogEngine.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"
#include "tests/engine/LogEngineTestAccess.h"

namespace {

constexpr int kThreads = 4, kEach = 1000;  // as CrashFlushTest expects
const char* g_szHow = "";
std::string g_strDir;
volatile int g_nNever = -1;

void HostHandler(int nSignal) {
  char szText[] = "host handler 00\n";
  szText[13] = static_cast<char>('0' + nSignal / 10 % 10);
  szText[14] = static_cast<char>('0' + nSignal % 10);
  [[maybe_unused]] const ssize_t nWritten = ::write(1, szText, sizeof szText - 1);
  ::signal(nSignal, SIG_DFL);
  ::raise(nSignal);  // delivered once this handler returns
}

[[gnu::noinline]] int Recurse(int nDepth) {
  volatile char buffer[4096];
  buffer[0] = static_cast<char>(nDepth);
  if (nDepth == g_nNever) return 0;
  return Recurse(nDepth + 1) + buffer[0];
}

// Kept out of the sanitizers' sight, so that the fault is the processor's own and not a report.
[[gnu::noinline, gnu::no_sanitize("address", "undefined", "thread")]] void Crash() {
  if (std::strcmp(g_szHow, "segv") == 0) {
    volatile int* volatile pNull = nullptr;
    *pNull = 1;
  } else if (std::strcmp(g_szHow, "bus") == 0) {
    const std::string strPath = g_strDir + "/cut-off";
    const int fd = ::open(strPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const long nPage = ::sysconf(_SC_PAGESIZE);
    if (fd < 0 || ::ftruncate(fd, nPage) != 0) return;
    void* pMap = ::mmap(nullptr, static_cast<std::size_t>(nPage), PROT_READ | PROT_WRITE,
                        MAP_SHARED, fd, 0);
    if (pMap == MAP_FAILED || ::ftruncate(fd, 0) != 0) return;
    *static_cast<volatile char*>(pMap) = 1;
  } else if (std::strcmp(g_szHow, "fpe") == 0) {
    volatile int nNumerator = 1, nZero = 0;
    volatile int nQuotient = nNumerator / nZero;
    (void)nQuotient;
  } else if (std::strcmp(g_szHow, "ill") == 0) {
    __builtin_trap();
  } else if (std::strcmp(g_szHow, "abort") == 0) {
    std::abort();
  } else if (std::strcmp(g_szHow, "overflow") == 0) {
    Recurse(0);
  }
}

std::atomic<bool> g_bCrashInCallback{false};

void CrashingCallback(LogRecord* pRecord) {
  if (g_bCrashInCallback && pRecord->m_strLogMsg == L"crash\r\n") Crash();
  HeldCallback::Callback(pRecord);
}

// A thread stops for good inside a claim; the others' messages go in after it, and the signal is
// sent to that thread alone, as an asynchronous one lands between a claim and its publish.
int DieWhileClaimed(CLogEngine& engine, bool bPool) {
  const int nSignal = std::strcmp(g_szHow, "abort") == 0 ? SIGABRT : SIGSEGV;
  std::atomic<int> nStoppedTid{0};
  std::atomic<bool> bClaimed{false};
  std::atomic<std::uint32_t> nPoolPos{0};
  if (bPool) {
    // A record back on the pool's ring for the stopped thread to take.
    engine.Log(LOGLEVEL_INFO, L"first\n");
    if (!WaitUntil([&] { return CLogEngineTestAccess::PoolPushPosition(engine) == 1; })) return 3;
  }
  std::thread([&] {
    nStoppedTid = static_cast<int>(::gettid());
    if (bPool) CLogEngineTestAccess::ClaimPoolAndStop(engine, nPoolPos, bClaimed);
    CLogEngineTestAccess::ClaimQueueAndStop(engine, L"claimed\n", bClaimed);
  }).detach();
  if (!WaitUntil([&] { return bClaimed.load(); })) return 3;
  if (bPool) {
    // More messages than the ring has cells: the writer comes round to the stopped thread's
    // cell and waits there to put a record back, with messages still queued behind.
    const std::size_t nCapacity = CLogEngineTestAccess::PoolCapacity(engine);
    const int nCount = static_cast<int>(nCapacity + nCapacity / 8);
    for (int n = 0; n < nCount;) {
      const CString strText = platform::Format(L"t0 m%d\n", n);
      if (CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_INFO, strText)) {
        ++n;
      } else if (!WaitUntil([&] { return CLogEngineTestAccess::FreeCount(engine) > 0; })) {
        return 3;
      }
    }
    const std::uint32_t nStall = nPoolPos + static_cast<std::uint32_t>(nCapacity);
    if (!WaitUntil([&] { return CLogEngineTestAccess::PoolPushPosition(engine) == nStall; })) {
      return 3;
    }
    std::printf("accepted %d\n", nCount);
  } else {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_INFO, platform::Format(L"t%d m%d\n", t, i));
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  std::fputs("logged\n", stdout);
  std::fflush(stdout);
  ::syscall(SYS_tgkill, ::getpid(), nStoppedTid.load(), nSignal);
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  g_strDir = argv[1];
  g_szHow = argv[2];
  const std::string strWhere = argv[3];
  bool bHost = false, bOff = false;
  for (int i = 4; i < argc; ++i) {
    bHost = bHost || std::strcmp(argv[i], "host") == 0;
    bOff = bOff || std::strcmp(argv[i], "off") == 0;
  }
  if (bHost) {
    for (const int nSignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(nSignal, HostHandler);
  }

  const bool bPoolClaimed = strWhere == "poolclaimed";
  // A pool at the growth limit neither grows nor shrinks: every record comes back to its ring.
  CLogEngine engine(bPoolClaimed ? LOG_RECORD_LIMIT : 32768);
  if (!engine.OpenLogFile(L"Crash", platform::FromUtf8(g_strDir).c_str())) return 3;
  if (!bOff && !engine.SetCrashFlush(true)) return 3;
  if (strWhere == "claimed" || bPoolClaimed) return DieWhileClaimed(engine, bPoolClaimed);
  engine.SetCallback(CrashingCallback);
  g_bCrashInCallback = strWhere == "writer";

  const bool bAsleep = strWhere == "asleep";
  if (bAsleep) {
    // The writer has served the first message and waits for the next.
    engine.Log(LOGLEVEL_INFO, L"first\n");
    if (!HeldCallback::WaitReceived(1) ||
        !WaitUntil([&] { return CLogEngineTestAccess::WriterAsleep(engine); })) {
      return 3;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } else {
    // Every message waits behind the first one, which the callback holds up.
    HeldCallback::Hold();
    engine.Log(LOGLEVEL_INFO, L"first\n");
    if (!HeldCallback::WaitInside()) return 3;
  }
  std::atomic<int> nRefused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const CString strText = platform::Format(L"t%d m%d\n", t, i);
        const bool bAccepted =
            bAsleep ? CLogEngineTestAccess::QueueWithoutWaking(engine, LOGLEVEL_INFO, strText)
                    : CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_INFO, strText);
        if (!bAccepted) ++nRefused;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  if (nRefused != 0) return 3;
  std::fputs("logged\n", stdout);
  std::fflush(stdout);

  if (strWhere == "writer") {
    engine.Log(LOGLEVEL_INFO, L"crash\n");
    HeldCallback::Release();
    for (;;) ::pause();
  }
  if (strWhere == "main" || strWhere == "two") HeldCallback::Release();
  if (strWhere == "two") {
    std::atomic<bool> bGo{false};
    std::thread other([&] {
      while (!bGo) std::this_thread::yield();
      Crash();
    });
    bGo = true;
    Crash();
    other.join();
  }
  Crash();
  return 4;
}
