// How the shared library's finalizers tell an unload by dlclose from the process's exit.
//
// Under dlclose the library's finalizers ([[gnu::destructor]] functions) run before its statics are
// destroyed, and the process goes on: what the library made for its host has to be freed then, or
// it leaks with every load. At the process's exit the C library first destroys, newest first,
// every static made since start-up, Qt's global objects among them, and only then runs the
// libraries' finalizers: threads may still be inside the library's code, a QApplication can no
// longer be destroyed, and the process's end takes everything anyway. A static made during the
// host's run is therefore still alive in a finalizer under dlclose, and gone at exit.
#pragma once

namespace platform {

// Makes that static. Called during the host's run, before anything is made that the unload frees;
// cheap after the first call.
void ArmUnloadCheck();

// From a finalizer of the shared library: true under dlclose; false at the process's exit, and
// when ArmUnloadCheck was never called (nothing was made that the unload frees).
bool IsUnloadedByDlclose();

}  // namespace platform
