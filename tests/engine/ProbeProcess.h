// Runs a copy of a probe executable (the default log directory probe, say) as a child process:
// from a directory of the test's choosing, in an environment of its choosing and, when the test
// runs as root, as another user. What the probe printed is collected, and how it ended.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace probetest {

struct ProbeRun {
  int nExitCode = -1;  // -1 when the probe did not exit
  int nSignal = 0;     // the signal that ended the probe, if one did
  std::string strOut, strErr;
};

struct ChildUser {
  uid_t uid;
  gid_t gid;
};

// The unprivileged user "nobody", to run a child as; none when the system has no such user.
inline std::optional<ChildUser> NobodyUser() {
  char buffer[4096];
  passwd entry{};
  passwd* pEntry = nullptr;
  if (::getpwnam_r("nobody", &entry, buffer, sizeof buffer, &pEntry) != 0 || !pEntry) {
    return std::nullopt;
  }
  return ChildUser{pEntry->pw_uid, pEntry->pw_gid};
}

// Copies the executable szSource into the directory fdDir as szName, mode 0755.
inline bool CopyExecutable(const char* szSource, int fdDir, const char* szName) {
  const int fdIn = ::open(szSource, O_RDONLY | O_CLOEXEC);
  const int fdOut = ::openat(fdDir, szName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  bool bCopied = fdIn >= 0 && fdOut >= 0;
  char buffer[65536];
  for (ssize_t n; bCopied && (n = ::read(fdIn, buffer, sizeof buffer)) != 0;) {
    bCopied = n > 0 && ::write(fdOut, buffer, static_cast<std::size_t>(n)) == n;
  }
  if (fdIn >= 0) ::close(fdIn);
  if (fdOut >= 0) ::close(fdOut);
  return bCopied;
}

#ifdef QUORINLOG_DEFAULT_LOG_DIR_PROBE
// Copies the default log directory probe into the directory fdDir as szName, mode 0755.
inline bool CopyProbe(int fdDir, const char* szName) {
  return CopyExecutable(QUORINLOG_DEFAULT_LOG_DIR_PROBE, fdDir, szName);
}
#endif

// This process's environment with some variables changed: a value sets one, none removes it.
inline std::vector<std::string> EnvironmentWith(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** pp = environ; *pp; ++pp) {
    const std::string strEntry = *pp;
    if (!changes.contains(strEntry.substr(0, strEntry.find('=')))) env.push_back(strEntry);
  }
  for (const auto& [strName, strValue] : changes) {
    if (strValue) env.push_back(strName + "=" + *strValue);
  }
  return env;
}

// A probe started and not yet waited for; its output goes to files under strScratch.
struct ProbeChild {
  pid_t pid = -1;
  std::string strScratch;
};

// Starts "./szName args..." from the directory fdDir with the environment env, as user when given,
// its standard input from fdIn when that is not negative; its output is captured in files under
// strScratch, which must be a directory of this child alone.
inline ProbeChild StartProbe(int fdDir, const char* szName, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, std::optional<ChildUser> user,
                             const std::string& strScratch, int fdIn = -1) {
  const std::string strOut = strScratch + "/out", strErr = strScratch + "/err";
  const std::string strProgram = std::string("./") + szName;
  // Everything the child needs is made before the fork: after it only system calls are safe.
  std::vector<char*> argv{const_cast<char*>(strProgram.c_str())};
  for (const std::string& strArg : args) argv.push_back(const_cast<char*>(strArg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& strEntry : env) envp.push_back(const_cast<char*>(strEntry.c_str()));
  envp.push_back(nullptr);
  const int fdOut = ::open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int fdErr = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = fdOut >= 0 && fdErr >= 0 ? ::fork() : -1;
  if (pid == 0) {
    if (::dup2(fdOut, 1) < 0 || ::dup2(fdErr, 2) < 0 || ::fchdir(fdDir) != 0) ::_exit(126);
    if (fdIn >= 0 && ::dup2(fdIn, 0) < 0) ::_exit(126);
    // Groups first: once the user is dropped, nothing else may be.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 ||
                 ::setuid(user->uid) != 0)) {
      ::_exit(126);
    }
    ::execve(strProgram.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (fdOut >= 0) ::close(fdOut);
  if (fdErr >= 0) ::close(fdErr);
  return {pid, strScratch};
}

// Waits for a started probe to end and collects what it printed.
inline ProbeRun WaitProbe(const ProbeChild& child) {
  ProbeRun run;
  int nStatus = 0;
  if (child.pid > 0 && ::waitpid(child.pid, &nStatus, 0) == child.pid) {
    if (WIFEXITED(nStatus)) run.nExitCode = WEXITSTATUS(nStatus);
    if (WIFSIGNALED(nStatus)) run.nSignal = WTERMSIG(nStatus);
  }
  run.strOut = ReadWholeFile(child.strScratch + "/out");
  // A sanitizer build's runtime adds notes of its own ("==pid==..."), which are not the probe's.
  static const std::regex kRuntimeNote("==[0-9]+==.*");
  std::istringstream err(ReadWholeFile(child.strScratch + "/err"));
  for (std::string strLine; std::getline(err, strLine);) {
    if (!std::regex_match(strLine, kRuntimeNote)) run.strErr += strLine + "\n";
  }
  return run;
}

// Runs "./szName args..." from the directory fdDir with the environment env, as user when given,
// and waits for it; its output is captured in files under strScratch.
inline ProbeRun RunProbe(int fdDir, const char* szName, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, std::optional<ChildUser> user,
                         const std::string& strScratch) {
  return WaitProbe(StartProbe(fdDir, szName, args, env, user, strScratch));
}

}  // namespace probetest
