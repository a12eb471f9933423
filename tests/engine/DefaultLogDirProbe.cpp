// Prints the default log directory of its own executable on standard output, or nothing when
// there is none (a message, if any, goes to standard error). Then, as told by its arguments:
//   (none)     exits with 0 when there was a directory, otherwise with 1;
//   log [dir]  opens a log file "App" in dir, or in the default directory, writes a line to it
//              and exits with 0, or with 1 when the file did not open;
//   purge      deletes every "App" log file of the default directory and exits with 0;
//   lines tag n  waits until its standard input ends, opens a log file "App" in the default
//              directory and logs the n lines "tag 0" to "tag n-1", none of them dropped; exits
//              with 0, or with 1 when the file did not open.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/LogEngine.h"
#include "platform/Text.h"
#include "tests/engine/LogEngineTestAccess.h"

int main(int argc, char** argv) {
  wchar_t szDir[MAX_PATH];
  const bool bFound = GetDefaultLogDir(szDir, MAX_PATH);
  if (bFound) std::fputs(platform::ToUtf8(szDir).c_str(), stdout);
  std::fflush(stdout);
  const char* szAction = argc > 1 ? argv[1] : "";

  CLogEngine engine(4);
  if (std::strcmp(szAction, "log") == 0) {
    const CString strDir = argc > 2 ? platform::FromUtf8(argv[2]) : CString();
    if (!engine.OpenLogFile(L"App", argc > 2 ? strDir.c_str() : nullptr)) return 1;
    engine.Log(LOGLEVEL_INFO, L"%s", L"written by the probe");
    return 0;  // the engine's destruction writes the line
  }
  if (std::strcmp(szAction, "lines") == 0 && argc > 3) {
    // Several probes are let go at once by closing the pipe they read.
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    if (!engine.OpenLogFile(L"App", nullptr)) return 1;
    const std::string strTag = argv[2];
    const int nLines = std::atoi(argv[3]);
    for (int i = 0; i < nLines; ++i) {
      const CString strText = platform::FromUtf8(strTag + " " + std::to_string(i) + "\n");
      while (!CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_INFO, strText)) {
        std::this_thread::yield();
      }
    }
    return 0;
  }
  if (std::strcmp(szAction, "purge") == 0) {
    engine.StartPurge(0, L"App", nullptr);
    return WaitUntil([&] { return !CLogEngineTestAccess::PurgeRunning(engine); }) ? 0 : 2;
  }
  return bFound ? 0 : 1;
}
