// A host that loads the library at run time with dlopen and unloads it with dlclose, linking
// nothing of ours: what the load and unload hooks do, and the log window's life in between, each
// load a fresh copy of the library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

// Whether the process still has the library mapped, without loading it.
bool IsLoaded(const char* szPath) {
  void* hModule = ::dlopen(szPath, RTLD_NOW | RTLD_NOLOAD);
  if (hModule) ::dlclose(hModule);
  return hModule != nullptr;
}

// Standard error of the process goes to a file while the object lives.
class StderrCapture {
 public:
  explicit StderrCapture(const fs::path& path)
      : m_path(path), m_nSaved(::dup(STDERR_FILENO)) {
    const int nFile = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(nFile, STDERR_FILENO);
    ::close(nFile);
  }
  ~StderrCapture() { Restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Text() {
    Restore();
    return ReadWholeFile(m_path);
  }

 private:
  void Restore() {
    if (m_nSaved < 0) return;
    ::dup2(m_nSaved, STDERR_FILENO);
    ::close(m_nSaved);
    m_nSaved = -1;
  }

  fs::path m_path;
  int m_nSaved;
};

TEST(LibraryLoad, NeedsNoApplicationAndNoDisplayAndUnloadsCompletely) {
  for (const char* szName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(szName);

  void* hModule = ::dlopen(QUORINLOG_LIBRARY_FILE, kOpenFlags);
  ASSERT_NE(hModule, nullptr) << ::dlerror();
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(::dlclose(hModule), 0);
  EXPECT_FALSE(IsLoaded(QUORINLOG_LIBRARY_FILE));
}

TEST(LibraryLoad, TracesItsStartAndEndInDebugBuilds) {
  TempDir dir;
  StderrCapture capture(dir.Path() / "stderr.txt");
  void* hModule = ::dlopen(QUORINLOG_LIBRARY_FILE, kOpenFlags);
  ASSERT_NE(hModule, nullptr) << ::dlerror();
  ASSERT_EQ(::dlclose(hModule), 0);
  const std::string strErr = capture.Text();

#ifdef NDEBUG
  EXPECT_EQ(strErr, "");
#else
  EXPECT_EQ(strErr,
            "QuorinLog(37): QuorinLog.DLL Initializing!\n"
            "QuorinLog(75): QuorinLog.DLL Terminating!\n");
#endif
}

// Everything the window left for the event loop is handled while the library's code is mapped.
void DrainEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each cycle opens the library and a plug-in linked against it, lives a log window through the
// plug-in, and closes both. The plug-in is unloaded every time. The library stays mapped after the
// first window: the thread-local formatting storage of the engine and of the format helpers has
// destructors, and glibc keeps a library mapped while a live thread (here the GUI thread) has
// pending thread-local destructors of it; so later cycles reuse that copy, and the unload hook
// runs at exit. A load without a window unloads at once (the tests above).
TEST(LibraryLoad, LogWindowLivesAndGoesInEachOfSeveralLoadCycles) {
  static char szProgram[] = "module_load_tests";
  static char* argv[] = {szProgram, nullptr};
  int argc = 1;
  QApplication app(argc, argv);  // the host's own application, outliving every cycle

  for (int nCycle = 1; nCycle <= 3; ++nCycle) {
    SCOPED_TRACE("cycle " + std::to_string(nCycle));
    TempDir dir;
    void* hLibrary = ::dlopen(QUORINLOG_LIBRARY_FILE, kOpenFlags);
    ASSERT_NE(hLibrary, nullptr) << ::dlerror();
    void* hPlugin = ::dlopen(QUORINLOG_PLUGIN_FILE, kOpenFlags);
    ASSERT_NE(hPlugin, nullptr) << ::dlerror();
    auto* pfnCycle =
        reinterpret_cast<int (*)(const char*, int)>(::dlsym(hPlugin, "RunLogWindowCycle"));
    ASSERT_NE(pfnCycle, nullptr) << ::dlerror();

    // Printf reports the length of the text it handed to the log: "cycle N".
    EXPECT_EQ(pfnCycle(dir.Path().c_str(), nCycle), 7);
    EXPECT_EQ(QCoreApplication::instance(), &app);  // the library used the host's application
    DrainEvents();

    ASSERT_EQ(::dlclose(hPlugin), 0);
    ASSERT_EQ(::dlclose(hLibrary), 0);
    EXPECT_FALSE(IsLoaded(QUORINLOG_PLUGIN_FILE));
  }
}

}  // namespace
