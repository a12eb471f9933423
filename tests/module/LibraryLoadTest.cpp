// A host that loads the library at run time with dlopen and unloads it with dlclose, linking
// nothing of ours: what the load and unload hooks do, and the log window's life in between. Every
// dlclose must unmap the library, so that each load is a fresh copy of it.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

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

// The plug-in's functions.
struct Plugin {
  void* (*pfnOpen)(const char* szDir) = nullptr;
  int (*pfnPrint)(void* pWindow, int nCycle, const char* szFrom) = nullptr;
  void (*pfnClose)(void* pWindow) = nullptr;
};

template <typename Function>
void Find(void* hPlugin, const char* szName, Function*& pfn) {
  pfn = reinterpret_cast<Function*>(::dlsym(hPlugin, szName));
  ASSERT_NE(pfn, nullptr) << ::dlerror();
}

// What the plug-in's Printf reports for a line: the length of "cycle N from <where>".
int PrintedLength(int nCycle, const std::string& strFrom) {
  return static_cast<int>(("cycle " + std::to_string(nCycle) + " from " + strFrom).size());
}

// One cycle: opens the library and a plug-in linked against it, opens a log window through the
// plug-in, prints from the window's thread and from a thread of the host that is still running
// when the library goes, destroys the window and closes both. Printing leaves per-thread storage
// behind on both threads; the library and the plug-in must nevertheless be unmapped, and the
// thread must end afterwards without reaching into them.
void RunLoadCycle(int nCycle) {
  TempDir dir;
  void* hLibrary = ::dlopen(QUORINLOG_LIBRARY_FILE, kOpenFlags);
  ASSERT_NE(hLibrary, nullptr) << ::dlerror();
  void* hPlugin = ::dlopen(QUORINLOG_PLUGIN_FILE, kOpenFlags);
  ASSERT_NE(hPlugin, nullptr) << ::dlerror();
  Plugin plugin;
  ASSERT_NO_FATAL_FAILURE(Find(hPlugin, "OpenLogWindow", plugin.pfnOpen));
  ASSERT_NO_FATAL_FAILURE(Find(hPlugin, "PrintToLogWindow", plugin.pfnPrint));
  ASSERT_NO_FATAL_FAILURE(Find(hPlugin, "CloseLogWindow", plugin.pfnClose));

  void* pWindow = plugin.pfnOpen(dir.Path().c_str());
  ASSERT_NE(pWindow, nullptr);
  EXPECT_NE(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(plugin.pfnPrint(pWindow, nCycle, "window thread"),
            PrintedLength(nCycle, "window thread"));

  std::promise<int> printed;
  std::promise<void> libraryGone;
  std::thread other([&] {
    printed.set_value(plugin.pfnPrint(pWindow, nCycle, "another thread"));
    libraryGone.get_future().wait();
  });
  EXPECT_EQ(printed.get_future().get(), PrintedLength(nCycle, "another thread"));

  plugin.pfnClose(pWindow);
  DrainEvents();
  EXPECT_EQ(::dlclose(hPlugin), 0);
  EXPECT_EQ(::dlclose(hLibrary), 0);
  EXPECT_FALSE(IsLoaded(QUORINLOG_PLUGIN_FILE));
  EXPECT_FALSE(IsLoaded(QUORINLOG_LIBRARY_FILE));

  libraryGone.set_value();
  other.join();
}

TEST(LibraryLoad, UnloadsAfterEachLogWindowInAHostWithItsOwnApplication) {
  static char szProgram[] = "module_load_tests";
  static char szPlatformOption[] = "-platform";
  static char szPlatform[] = "offscreen";  // whatever the tests before left in the environment
  static char* argv[] = {szProgram, szPlatformOption, szPlatform, nullptr};
  int argc = 3;
  QApplication app(argc, argv);  // the host's own application, outliving every cycle

  for (int nCycle = 1; nCycle <= 3; ++nCycle) {
    SCOPED_TRACE("cycle " + std::to_string(nCycle));
    RunLoadCycle(nCycle);
    EXPECT_EQ(QCoreApplication::instance(), &app);  // the library used it and left it
  }
}

// The library makes an application on the offscreen platform for its first window, and destroys
// it again as it is unloaded; the next load makes a new one.
TEST(LibraryLoad, UnloadsAfterEachLogWindowTakingAlongTheApplicationItMade) {
  for (const char* szName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(szName);
  ASSERT_EQ(QCoreApplication::instance(), nullptr);

  for (int nCycle = 1; nCycle <= 3; ++nCycle) {
    SCOPED_TRACE("cycle " + std::to_string(nCycle));
    RunLoadCycle(nCycle);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
  }
}

// A host without an application of its own that exits with the library still loaded, after a
// window made the library's application: by the time the library's finalizers run, Qt has
// destroyed global objects of its own, and the application must be left alone.
void UseAWindowThenExitWithTheLibraryLoaded() {
  for (const char* szName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(szName);
  {
    TempDir dir;
    void* hPlugin = ::dlopen(QUORINLOG_PLUGIN_FILE, kOpenFlags);  // brings the library along
    if (!hPlugin) std::exit(2);
    Plugin plugin;
    plugin.pfnOpen = reinterpret_cast<void* (*)(const char*)>(::dlsym(hPlugin, "OpenLogWindow"));
    plugin.pfnPrint =
        reinterpret_cast<int (*)(void*, int, const char*)>(::dlsym(hPlugin, "PrintToLogWindow"));
    plugin.pfnClose = reinterpret_cast<void (*)(void*)>(::dlsym(hPlugin, "CloseLogWindow"));
    if (!plugin.pfnOpen || !plugin.pfnPrint || !plugin.pfnClose) std::exit(3);
    void* pWindow = plugin.pfnOpen(dir.Path().c_str());
    plugin.pfnPrint(pWindow, 1, "window thread");
    plugin.pfnClose(pWindow);
    DrainEvents();
    if (QCoreApplication::instance() == nullptr) std::exit(4);
  }
  std::exit(0);
}

TEST(LibraryLoadDeathTest, ExitingWithTheLibraryLoadedLeavesTheApplicationItMadeAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(UseAWindowThenExitWithTheLibraryLoaded(), ::testing::ExitedWithCode(0), "");
}

// --- Qt's messages routed into a log window of the library -----------------------------------

// The library and the plug-in, opened as a host opens them, for a child process: it exits with 2
// when either cannot be loaded and with 3 when the plug-in lacks a function asked for.
struct HostLoad {
  HostLoad()
      : hLibrary(::dlopen(QUORINLOG_LIBRARY_FILE, kOpenFlags)),
        hPlugin(::dlopen(QUORINLOG_PLUGIN_FILE, kOpenFlags)) {
    if (!hLibrary || !hPlugin) std::exit(2);
  }
  template <typename Signature>
  Signature* Lookup(const char* szName) const {
    auto* pfn = reinterpret_cast<Signature*>(::dlsym(hPlugin, szName));
    if (!pfn) std::exit(3);
    return pfn;
  }
  void Close() const {
    ::dlclose(hPlugin);
    ::dlclose(hLibrary);
  }
  void* hLibrary;
  void* hPlugin;
};

// The host's own message handler, installed above the library's while a window takes Qt's
// messages; it hands each message on to the handler it replaced, which is the library's.
QtMessageHandler g_pfnBelowHost = nullptr;

void HostHandler(QtMsgType type, const QMessageLogContext& context, const QString& strMessage) {
  if (g_pfnBelowHost) g_pfnBelowHost(type, context, strMessage);
}

// Opens the library through the plug-in and a window that takes Qt's messages; with bHostAbove,
// the host then installs its handler above the library's. Then the window goes and the host
// closes both. Exits with 0 once a message after the unload reached Qt's own handler through every
// handler still installed; with another code where something else happened.
void RouteThenUnload(bool bHostAbove, bool bStaysLoaded) {
  for (const char* szName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(szName);
  {
    TempDir dir;
    const HostLoad load;
    const auto pfnOpen = load.Lookup<void*(const char*)>("OpenLogWindow");
    const auto pfnRoute = load.Lookup<void(void*)>("RouteQtMessagesToLogWindow");
    const auto pfnClose = load.Lookup<void(void*)>("CloseLogWindow");
    void* pWindow = pfnOpen(dir.Path().c_str());
    pfnRoute(pWindow);
    if (bHostAbove) g_pfnBelowHost = qInstallMessageHandler(&HostHandler);
    qWarning("%s", "while the window takes them");
    pfnClose(pWindow);
    DrainEvents();
    load.Close();
    if (IsLoaded(QUORINLOG_LIBRARY_FILE) != bStaysLoaded) std::exit(4);
  }
  qWarning("%s", "after the unload");
  std::exit(0);
}

TEST(LibraryLoadDeathTest, StaysLoadedWhileAHandlerAboveItsOwnStillCallsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RouteThenUnload(true, true), ::testing::ExitedWithCode(0), "after the unload");
}

TEST(LibraryLoadDeathTest, UnloadsOnceItsHandlerIsOffQtsChain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RouteThenUnload(false, false), ::testing::ExitedWithCode(0), "after the unload");
}

// --- Fatal signal handlers left in a host's chain --------------------------------------------

// A crash reporter's handler, installed above the library's while crash flush is on; it hands the
// signal on to the handler it replaced, which is the library's.
struct sigaction g_belowReporter {};

void ReporterHandler(int nSignal, siginfo_t* pInfo, void* pContext) {
  if ((g_belowReporter.sa_flags & SA_SIGINFO) != 0 && g_belowReporter.sa_sigaction != nullptr) {
    g_belowReporter.sa_sigaction(nSignal, pInfo, pContext);
  } else {
    ::signal(nSignal, SIG_DFL);
    ::raise(nSignal);
  }
}

// Crash flush on in a window of the library, a reporter above the library's handler, then the
// window goes and the host closes the library: with the reporter still handing on to it, the
// library stays, and an abort goes through both handlers to the default action. Exits with 4
// where the library was unloaded.
void CrashFlushThenUnload() {
  for (const char* szName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(szName);
  {
    TempDir dir;
    const HostLoad load;
    const auto pfnOpen = load.Lookup<void*(const char*)>("OpenLogWindow");
    const auto pfnCrashFlush = load.Lookup<int(void*, int)>("SetLogWindowCrashFlush");
    const auto pfnClose = load.Lookup<void(void*)>("CloseLogWindow");
    void* pWindow = pfnOpen(dir.Path().c_str());
    if (pfnCrashFlush(pWindow, 1) != 1) std::exit(3);
    struct sigaction reporter {};
    reporter.sa_sigaction = &ReporterHandler;
    reporter.sa_flags = SA_SIGINFO;
    sigemptyset(&reporter.sa_mask);
    ::sigaction(SIGABRT, &reporter, &g_belowReporter);
    pfnClose(pWindow);
    DrainEvents();
    load.Close();
    if (!IsLoaded(QUORINLOG_LIBRARY_FILE)) std::exit(4);
  }
  std::abort();
}

TEST(LibraryLoadDeathTest, StaysLoadedWhileACrashReporterAboveItsHandlerStillCallsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CrashFlushThenUnload(), ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
