// The log file as the engine needs it: opened for appending, created when missing and never
// truncated, every write on the disk before it returns (O_DSYNC), and held under an exclusive
// lock so that no other engine writes it and no purge deletes it while it is open.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class DurableFile {
 public:
  DurableFile() = default;
  ~DurableFile() { Close(); }
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // False when the file cannot be opened, or another holder has it locked. A file that this call
  // creates gets its directory synced once, so that its name survives a crash.
  bool Open(const std::string& strPath);
  bool IsOpen() const { return m_fd >= 0; }
  void Close();

  // Writes all of the bytes at the end of the file, completing short writes. On failure the file
  // is cut back to its length before the call, so that no partial line stays, and errno tells why.
  bool Append(const char* pData, std::size_t nSize);

  int Descriptor() const { return m_fd; }

 private:
  int m_fd = -1;
  long long m_nSize = 0;  // bytes in the file; only this holder appends to it
};

// The write(2) that DurableFile calls; tests replace it to inject faults (disk full, I/O errors,
// short writes). Null restores the real call.
using WriteFunction = long (*)(int fd, const void* pData, std::size_t nSize);
void SetWriteFunctionForTesting(WriteFunction pfnWrite);

}  // namespace platform
