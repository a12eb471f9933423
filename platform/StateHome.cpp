#include "platform/StateHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace platform {
namespace {

// The XDG rules take relative paths in these variables as invalid; an empty one is unset. A path
// that is not UTF-8 is of no use either: as a wide text it would name another directory.
bool IsUsablePath(const char* szPath) {
  return szPath && szPath[0] == '/' && ToUtf8(FromUtf8(szPath)) == szPath;
}

std::optional<std::string> HomeDirectory() {
  if (const char* szHome = std::getenv("HOME"); IsUsablePath(szHome)) return szHome;
  // The re-entrant form: a purge asks from a thread of its own.
  const long nSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(nSize > 0 ? static_cast<std::size_t>(nSize) : 4096);
  passwd entry{};
  passwd* pEntry = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &pEntry) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (pEntry && IsUsablePath(pEntry->pw_dir)) return pEntry->pw_dir;
  return std::nullopt;
}

std::string WithOneSeparator(std::string strPath) {
  while (!strPath.empty() && strPath.back() == '/') strPath.pop_back();
  return strPath + '/';
}

}  // namespace

std::optional<CString> GetStateHome() {
  if (const char* szState = std::getenv("XDG_STATE_HOME"); IsUsablePath(szState)) {
    return FromUtf8(WithOneSeparator(szState));
  }
  const std::optional<std::string> strHome = HomeDirectory();
  if (!strHome) return std::nullopt;
  return FromUtf8(WithOneSeparator(*strHome) + ".local/state/");
}

}  // namespace platform
