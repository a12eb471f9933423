#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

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

int CheckWritableDirectory(const CString& strDir) {
  const std::string strFsPath = ToFileSystemPath(strDir);
  // A trailing separator would make lstat follow a link too.
  std::string strName = strFsPath;
  while (strName.size() > 1 && strName.back() == '/') strName.pop_back();
  struct stat st {};
  // Another process may create the directory between the two looks: what lstat finds then is no
  // dangling link but the new entry, and the check starts again. Something that keeps coming and
  // going counts as nothing there.
  for (int nLooks = 0; ::stat(strFsPath.c_str(), &st) != 0; ++nLooks) {
    const int nError = errno;
    if (nError != ENOENT) return nError;
    if (::lstat(strName.c_str(), &st) != 0 || nLooks == 8) return ENOENT;
    if (S_ISLNK(st.st_mode) && ::stat(strFsPath.c_str(), &st) != 0 && errno == ENOENT) {
      return EEXIST;
    }
  }
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // The effective IDs, as the open of a file there will use; access() alone would ask for the
  // real ones. Also says EROFS for a directory on a read-only mount, whoever asks.
  if (::faccessat(AT_FDCWD, strFsPath.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

int CreateDirectories(const CString& strDir, mode_t nMode) {
  const std::string strFsPath = ToFileSystemPath(strDir);
  // Each level from the top; a level that is there already says EEXIST, whatever it is, and the
  // check at the end or the next level's mkdir tells what is wrong with it.
  for (std::size_t nSlash = strFsPath.find('/', 1);; nSlash = strFsPath.find('/', nSlash + 1)) {
    const std::string strLevel = strFsPath.substr(0, nSlash);
    if (!strLevel.empty() && ::mkdir(strLevel.c_str(), nMode) != 0 && errno != EEXIST) {
      return errno;
    }
    if (nSlash == std::string::npos) break;
  }
  return CheckWritableDirectory(strDir);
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

CString AbsolutePath(const CString& strPath) {
  CString strFull = strPath;
  if (strFull.empty() || strFull.front() != L'/') {
    // glibc sizes the buffer itself, however deep the directory.
    if (char* szCwd = ::getcwd(nullptr, 0)) {
      strFull = FromUtf8(szCwd) + L"/" + strFull;
      std::free(szCwd);
    }
  }
  const bool bAbsolute = !strFull.empty() && strFull.front() == L'/';
  CString strOut;
  for (std::size_t nStart = 0; nStart <= strFull.size();) {
    std::size_t nEnd = strFull.find(L'/', nStart);
    if (nEnd == CString::npos) nEnd = strFull.size();
    const std::wstring_view strPart = std::wstring_view(strFull).substr(nStart, nEnd - nStart);
    if (!strPart.empty() && strPart != L".") {
      if (bAbsolute || !strOut.empty()) strOut += L'/';
      strOut += strPart;
    }
    nStart = nEnd + 1;
  }
  if (strOut.empty()) strOut = bAbsolute ? L"/" : L".";
  if (strPath.ends_with(L'/') && !strOut.ends_with(L'/')) strOut += L'/';
  return strOut;
}

}  // namespace platform
