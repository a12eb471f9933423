// A last word before the process dies of a fault: a hook that runs on the first of SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT, after which the signal takes the course it would have taken
// without the hook (the handler installed before, or the default action: core dump, exit status).
#pragma once

#include <csignal>

namespace platform {

// The signals the hook runs on.
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Runs inside the signal handler, on the thread the signal hit: async-signal-safe calls only, and
// it has to return in a bounded time, which every other thread that dies meanwhile waits for.
using FatalSignalHook = void (*)(int nSignal);

// Installs the handler of every fatal signal, keeping the handler that was there to hand the
// signal on to. The hook is the same for every call; installing again while installed changes
// nothing. False, with nothing installed, when a handler could not be.
bool InstallFatalSignalHook(FatalSignalHook pfnHook);

// Puts back the handler that was there before, for each signal whose handler is still ours; one
// installed on top of ours later stays, and hands on to ours as before.
void RemoveFatalSignalHook();

// Gives the calling thread an alternate signal stack, unless it has one: a thread that overflows
// its stack can run a handler only there. The stack stays for the life of the thread (and is not
// freed when it ends). False when none could be made.
bool EnsureAlternateSignalStack();

}  // namespace platform
