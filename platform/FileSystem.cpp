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
  if (hModule == nullptr) {
    std::string strPath(PATH_MAX, '\0');
    const ssize_t nLength = ::readlink("/proc/self/exe", strPath.data(), strPath.size());
    if (nLength <= 0 || static_cast<std::size_t>(nLength) >= strPath.size()) return std::nullopt;
    strPath.resize(static_cast<std::size_t>(nLength));
    return FromUtf8(strPath);
  }
  const link_map* pMap = nullptr;
  if (::dlinfo(hModule, RTLD_DI_LINKMAP, &pMap) != 0 || pMap == nullptr || !pMap->l_name ||
      pMap->l_name[0] == '\0') {
    return std::nullopt;
  }
  char szReal[PATH_MAX];
  const char* szPath = ::realpath(pMap->l_name, szReal) ? szReal : pMap->l_name;
  return FromUtf8(szPath);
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

bool PathExists(const CString& strPath) {
  return ::access(ToFileSystemPath(strPath).c_str(), F_OK) == 0;
}

}  // namespace platform
