#include "platform/Process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// The executable that execvp would run, resolved before forking so that the child only calls
// functions that are safe after fork in a threaded process.
std::string FindOnPath(const std::string& strProgram) {
  if (strProgram.find('/') != std::string::npos) return strProgram;
  const char* szPath = std::getenv("PATH");
  const std::string_view strDirs = szPath ? szPath : "/usr/local/bin:/usr/bin:/bin";
  std::size_t nStart = 0;
  while (nStart <= strDirs.size()) {
    std::size_t nEnd = strDirs.find(':', nStart);
    if (nEnd == std::string_view::npos) nEnd = strDirs.size();
    const std::string_view strDir = strDirs.substr(nStart, nEnd - nStart);
    // An empty entry names the current directory.
    const std::string strCandidate =
        std::string(strDir.empty() ? std::string_view(".") : strDir) + "/" + strProgram;
    if (::access(strCandidate.c_str(), X_OK) == 0) return strCandidate;
    nStart = nEnd + 1;
  }
  return {};
}

}  // namespace

bool StartDetached(const std::string& strProgram, const std::vector<std::string>& arguments) {
  const std::string strExecutable = FindOnPath(strProgram);
  if (strExecutable.empty()) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(strProgram.c_str()));
  for (const std::string& strArg : arguments) argv.push_back(const_cast<char*>(strArg.c_str()));
  argv.push_back(nullptr);

  // Fork twice: the middle process ends at once and is reaped here, so the program is adopted
  // by init, which reaps it whenever it ends; nothing of ours has to wait for it.
  const pid_t pidMiddle = ::fork();
  if (pidMiddle < 0) return false;
  if (pidMiddle == 0) {
    const pid_t pidProgram = ::fork();
    if (pidProgram == 0) {
      ::execv(strExecutable.c_str(), argv.data());
      ::_exit(127);
    }
    ::_exit(pidProgram < 0 ? 1 : 0);
  }
  int nStatus = 0;
  while (::waitpid(pidMiddle, &nStatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

bool OpenInTextEditor(const std::string& strPath) { return StartDetached("xdg-open", {strPath}); }

}  // namespace platform
