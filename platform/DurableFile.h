// The log file as the engine needs it: opened for appending, created when missing and never
// truncated, every write on the disk before it returns (O_DSYNC), and held under an exclusive
// lock so that no other engine writes it and no purge deletes it while it is open.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace platform {

class DurableFile {
 public:
  DurableFile() = default;
  ~DurableFile() { Close(); }
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // False when the file cannot be opened, is not a regular file, or another holder has it locked.
  // Log names are predictable, so whatever someone else put at the name is refused rather than
  // written through: a symbolic link is not followed, and a FIFO or device is never waited on.
  // A file that this call creates gets its directory synced once, so that its name survives a
  // crash. On failure errno tells why: the open's own reason (ELOOP for a link, EISDIR, ENXIO for
  // a FIFO without a reader...), EWOULDBLOCK for a file that another holder has locked, EINVAL
  // for anything else that is not a regular file. A file that a purge deletes between the open
  // and the lock is not kept: the name is opened again.
  bool Open(const std::string& strPath);
  bool IsOpen() const { return m_fd >= 0; }
  void Close();

  // Writes all of the bytes at the end of the file, completing short writes. nEnds lists, in
  // ascending order, the offsets in pData at which whole lines end. When a write fails part way,
  // the bytes after the last of those ends that reached the file are cut off again, so that the
  // lines that are on the disk stay and no torn line does; errno tells why. The cut is measured
  // from the file's real end, as the writes are: a file truncated from outside is written from
  // where it then ends, and never grows by the cut.
  bool Append(const char* pData, std::size_t nSize, std::span<const std::size_t> nEnds = {});

  int Descriptor() const { return m_fd; }

 private:
  void CutTornLine(std::size_t nTorn);

  int m_fd = -1;
};

// The write(2) that DurableFile calls; tests replace it to inject faults (disk full, I/O errors,
// short writes). Null restores the real call.
using WriteFunction = long (*)(int fd, const void* pData, std::size_t nSize);
void SetWriteFunctionForTesting(WriteFunction pfnWrite);

}  // namespace platform
