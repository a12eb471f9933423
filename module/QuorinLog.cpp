// The shared library's entry: what happens when a host loads QuorinLog into its process and when
// it unloads it. Loading makes the log window's dialog available to CDialog::Create; unloading
// takes it back, so nothing outside the library refers to its data once it is gone. Loading
// creates no QApplication and touches no display: a host can load the library without a screen.
// Unloading also frees what the library kept for the host's threads, and destroys the QApplication
// that the library made for a host without one.
#include "platform/Debug.h"
#include "platform/NarrowFormat.h"
#include "platform/ThreadScratch.h"
#include "platform/UnloadCheck.h"
#include "platform/WideFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogTemplate.h"
#include "window/LogWindowIds.h"
#include "window/LogWindowTemplate.h"

namespace {

// The trace lines keep the source name and line numbers that the library's entry has always
// reported, so that logs from older hosts and from this one read alike.
constexpr const char* kTraceSource = "QuorinLog";
constexpr int kInitializingLine = 37;
constexpr int kTerminatingLine = 75;

// The library's one static object. Its constructor runs while the host's dlopen (or start-up, for
// a host linked against the library) runs the library's initialisers; its destructor while dlclose
// (or exit) runs the finalisers. The template registry it uses is built during the constructor,
// so it is destroyed after this object whatever the order of the other units.
class ModuleEntry {
 public:
  ModuleEntry() {
#ifndef NDEBUG
    platform::DebugTrace(kTraceSource, kInitializingLine, L"%s", L"QuorinLog.DLL Initializing!\n");
#endif
    // Nothing here can fail, so unlike a Windows entry point the load is never refused. The
    // rich-edit control needs no start-up of its own: the dialog makes it by its class name.
    RegisterLogWindowTemplate();
  }

  ~ModuleEntry() {
#ifndef NDEBUG
    platform::DebugTrace(kTraceSource, kTerminatingLine, L"%s", L"QuorinLog.DLL Terminating!\n");
#endif
    platform::ui::UnregisterDialogTemplate(IDD_LOG_WINDOW);
  }

  ModuleEntry(const ModuleEntry&) = delete;
  ModuleEntry& operator=(const ModuleEntry&) = delete;
};

const ModuleEntry g_moduleEntry;

// What the library made for its host goes when dlclose unloads it: the application it made for a
// host without one (unless a widget still needs it), the scratch storage of every thread that
// formatted through it (threads that are still running would otherwise keep theirs for good, and
// free it at their end through code that is no longer mapped) and the formatting locales. A
// finalizer rather than a static's destructor, so that it runs while the library's statics and
// Qt are whole; at the process's exit it frees nothing (see platform/UnloadCheck.h).
[[gnu::destructor]] void ReleaseOnUnload() {
  if (!platform::IsUnloadedByDlclose()) return;
  platform::ui::DestroyOwnApplication();
  platform::ReleaseFormatLocale();
  platform::ReleaseUtf8FormatLocale();
  platform::ReleaseAllThreadScratch();
}

}  // namespace
