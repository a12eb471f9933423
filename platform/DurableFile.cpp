#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace platform {
namespace {

long RealWrite(int fd, const void* pData, std::size_t nSize) { return ::write(fd, pData, nSize); }

std::atomic<WriteFunction> g_pfnWrite{RealWrite};

// O_NONBLOCK only for the open itself: a FIFO without a reader then fails instead of blocking.
constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_DSYNC | O_NOFOLLOW | O_NONBLOCK;

void SyncDirectoryOf(const std::string& strPath) {
  const std::size_t nSlash = strPath.rfind('/');
  const std::string strDir = nSlash == std::string::npos ? "." : strPath.substr(0, nSlash + 1);
  const int fdDir = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDir < 0) return;
  ::fsync(fdDir);
  ::close(fdDir);
}

}  // namespace

void SetWriteFunctionForTesting(WriteFunction pfnWrite) {
  g_pfnWrite = pfnWrite ? pfnWrite : RealWrite;
}

bool DurableFile::Open(const std::string& strPath) {
  if (IsOpen()) return false;
  for (int nTries = 1;; ++nTries) {
    bool bCreated = false;
    int fd = ::open(strPath.c_str(), kOpenFlags);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(strPath.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0644);
      bCreated = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = ::open(strPath.c_str(), kOpenFlags);
    }
    if (fd < 0) return false;
    struct stat st {};
    const int nFlags = ::fcntl(fd, F_GETFL);
    bool bUsable = ::fstat(fd, &st) == 0 && nFlags >= 0;
    // No system call refuses a device or a FIFO with a reader; "invalid argument" is the nearest.
    if (bUsable && !S_ISREG(st.st_mode)) {
      errno = EINVAL;
      bUsable = false;
    }
    bUsable = bUsable && ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK) == 0 &&
              ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!bUsable) {
      const int nError = errno;
      ::close(fd);
      errno = nError;
      return false;
    }
    // A purge may have taken the lock and deleted the file between the open and the lock: the
    // lock is then held on a file that no name leads to any more, and the name is opened again.
    struct stat stName {};
    if (::lstat(strPath.c_str(), &stName) == 0 && stName.st_dev == st.st_dev &&
        stName.st_ino == st.st_ino) {
      if (bCreated) SyncDirectoryOf(strPath);
      m_fd = fd;
      return true;
    }
    ::close(fd);
    if (nTries == 8) {
      errno = ENOENT;
      return false;
    }
  }
}

void DurableFile::Close() {
  if (m_fd < 0) return;
  ::close(m_fd);  // releases the lock
  m_fd = -1;
}

bool DurableFile::Append(const char* pData, std::size_t nSize, std::span<const std::size_t> nEnds) {
  if (m_fd < 0) return false;
  std::size_t nDone = 0;
  while (nDone < nSize) {
    const long nWritten = g_pfnWrite.load()(m_fd, pData + nDone, nSize - nDone);
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) {
      const int nError = errno;
      // Whole lines that reached the disk stay; only a torn last line is taken back.
      const auto itKept = std::upper_bound(nEnds.begin(), nEnds.end(), nDone);
      const std::size_t nKept = itKept == nEnds.begin() ? 0 : *(itKept - 1);
      if (nDone > nKept) CutTornLine(nDone - nKept);
      errno = nWritten < 0 ? nError : EIO;
      return false;
    }
    nDone += static_cast<std::size_t>(nWritten);
  }
  return true;
}

void DurableFile::CutTornLine(std::size_t nTorn) {
  // Each append of O_APPEND leaves the offset at the end of what it wrote, wherever the file's end
  // was then: the torn line is the nTorn bytes before it. The file may have been cut meanwhile
  // from outside (a rotation that copies and truncates) or written by someone else; only the
  // file's real end tells. The cut only ever shortens the file: it never fills a gap with zero
  // bytes, and never takes bytes that came after the torn line. When it cannot be made, the
  // torn bytes stay and the next append starts after them.
  const off_t nEnd = ::lseek(m_fd, 0, SEEK_CUR);
  struct stat st {};
  if (nEnd < 0 || ::fstat(m_fd, &st) != 0) return;
  const off_t nCut = nEnd - static_cast<off_t>(nTorn);
  if (nCut >= 0 && st.st_size > nCut && st.st_size <= nEnd) ::ftruncate(m_fd, nCut);
}

}  // namespace platform
