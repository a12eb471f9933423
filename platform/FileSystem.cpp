#include "platform/FileSystem.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/Text.h"

namespace platform {

std::string ToFileSystemPath(const CString& strPath) { return ToUtf8(strPath); }

CreateDirResult CreateDirectory(const CString& strDir) {
  if (::mkdir(ToFileSystemPath(strDir).c_str(), 0755) == 0) return CreateDirResult::kCreated;
  switch (errno) {
    case EEXIST: return CreateDirResult::kAlreadyExists;
    case ENOENT: return CreateDirResult::kParentMissing;
    default: return CreateDirResult::kFailed;
  }
}

std::optional<CString> GetModuleFileName(HINSTANCE hModule) {
  CString strPath;
  if (GetModuleFileName(hModule, strPath) != ModulePathResult::kFound) return std::nullopt;
  return strPath;
}

ModulePathResult GetModuleFileName(HINSTANCE hModule, CString& strPath) {
  if (hModule == nullptr) {
    std::string strExe(PATH_MAX, '\0');
    const ssize_t nLength = ::readlink("/proc/self/exe", strExe.data(), strExe.size());
    // The kernel renders the link into one page and refuses a longer path with ENAMETOOLONG: the
    // executable is there, its path is just too long to be told.
    if (nLength < 0) {
      return errno == ENAMETOOLONG ? ModulePathResult::kTooLong : ModulePathResult::kUnavailable;
    }
    if (nLength == 0) return ModulePathResult::kUnavailable;
    if (static_cast<std::size_t>(nLength) >= strExe.size()) return ModulePathResult::kTooLong;
    strExe.resize(static_cast<std::size_t>(nLength));
    strPath = FromUtf8(strExe);
    return ModulePathResult::kFound;
  }
  const link_map* pMap = nullptr;
  if (::dlinfo(hModule, RTLD_DI_LINKMAP, &pMap) != 0 || pMap == nullptr || !pMap->l_name ||
      pMap->l_name[0] == '\0') {
    return ModulePathResult::kUnavailable;
  }
  char szReal[PATH_MAX];
  const char* szPath = ::realpath(pMap->l_name, szReal) ? szReal : pMap->l_name;
  strPath = FromUtf8(szPath);
  return ModulePathResult::kFound;
}

bool DeleteUnheldFile(const CString& strPath) {
  const std::string strFsPath = ToFileSystemPath(strPath);
  const int fd = ::open(strFsPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool bDeleted = false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    bDeleted = ::unlink(strFsPath.c_str()) == 0;
  }
  ::close(fd);  // releases the lock
  return bDeleted;
}

bool DeleteUnheldFileOrLink(const CString& strPath) {
  struct stat st {};
  const std::string strFsPath = ToFileSystemPath(strPath);
  if (::lstat(strFsPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // No engine holds a link: an engine that logs through one locks the file behind it.
    return ::unlink(strFsPath.c_str()) == 0;
  }
  return DeleteUnheldFile(strPath);
}

bool PathExists(const CString& strPath) {
  return ::access(ToFileSystemPath(strPath).c_str(), F_OK) == 0;
}

}  // namespace platform
