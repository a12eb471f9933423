// A last word before the process dies of a fault: a hook that runs on the first of SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT, after which the signal takes the course it would have taken
// without the hook (the handler installed before, or the default action: core dump, exit status).
#pragma once

#include <csignal>
#include <cstdint>

namespace platform {

// The signals the hook runs on.
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Runs inside the signal handler, on the thread the signal hit: async-signal-safe calls only, and
// it has to return in a bounded time, which every other thread that dies meanwhile waits for. It
// runs once, however many threads die at once; the others then go on without running it.
using FatalSignalHook = void (*)(int nSignal);

// Installs the handler of every fatal signal, keeping the handler that was there to hand the
// signal on to, and switches the hook on (again). The hook is the same for every call; installing
// again while installed changes nothing. Where our handler still stands beneath one installed on
// top of it later (which hands on to ours), nothing is installed: ours is switched on where it
// stands, so that the two never hand the signal to each other in a circle. False, with the hook
// off, when a handler could not be installed. Not concurrently with RemoveFatalSignalHook.
bool InstallFatalSignalHook(FatalSignalHook pfnHook);

// Switches the hook off and puts back the handler that was there before, for each signal whose
// handler is still ours. Where one was installed on top of ours later, both stay, and ours only
// hands the signal on while the hook is off.
void RemoveFatalSignalHook();

// Gives the calling thread an alternate signal stack, unless it has one: a thread that overflows
// its stack can run a handler only there. The stack stays for the life of the thread (and is not
// freed when it ends). False when none could be made.
bool EnsureAlternateSignalStack();

// The calling thread's identity as the functions below know it (its pthread_t): cheap, and
// async-signal-safe.
std::uintptr_t ThisThreadId();

// Whether the thread has entered the fatal signal handler: it runs no code of its own again
// until the process dies. Async-signal-safe.
bool IsDyingThread(std::uintptr_t nThread);

}  // namespace platform
