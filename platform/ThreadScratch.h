// Storage that each thread keeps between calls, so that formatting a message stops allocating once
// its buffers have grown to the sizes the thread needs.
//
// It is not a C++ thread_local object: one with a destructor makes the C library register a
// thread-exit destructor, and glibc keeps a shared library mapped for as long as any running
// thread has one pending, so dlclose would leave the library loaded. A thread's storage is freed
// instead when the thread ends, or by ReleaseAllThreadScratch for threads that outlive it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Types.h"

namespace platform {

// One thread's storage. Each member keeps its capacity between calls, within the bounds below.
struct ThreadScratch {
  CString strMessage;           // the message of a log call, formatted
  std::wstring strFormat;       // the last format that printf was given, as the caller wrote it
  std::wstring strGlibcFormat;  // that format translated for glibc
  // A UTF-8 message and its wide form, while bUtf8Taken says that a platform::Utf8Message holds
  // them.
  std::string strUtf8;
  CString strUtf8Wide;
  bool bUtf8Taken = false;
};

// How much storage a buffer keeps. Texts of up to kScratchTextUnits units (256 KiB of wchar_t)
// never grow a buffer past kScratchKeepUnits (1 MiB of wchar_t): storage at most doubles as it
// grows, and formatting asks for no more than a few thousand units beyond the text it makes. So a
// thread whose texts stay within that size keeps its storage and formats without allocating. A
// buffer grown past kScratchKeepUnits by a longer text gives that storage back when it next holds
// a text of at most kScratchTextUnits, so that one burst of long messages does not pin its memory
// to the thread.
inline constexpr std::size_t kScratchTextUnits = std::size_t{64} * 1024;
inline constexpr std::size_t kScratchKeepUnits = 4 * kScratchTextUnits;

// Applies the rule above to buffer, which holds the text it is now used for. Nothing happens when
// memory for the smaller copy cannot be had.
void TrimScratch(std::wstring& buffer) noexcept;
// The same for a UTF-8 buffer, counting bytes as units.
void TrimScratch(std::string& buffer) noexcept;

// The calling thread's storage, made on its first use (which allocates). It stays the thread's
// own until the thread ends or ReleaseAllThreadScratch runs.
ThreadScratch& GetThreadScratch();

// Frees the storage of every thread, also of threads that are still running; a thread that asks
// again afterwards gets new, empty storage. No thread may use its storage meanwhile. The shared
// library calls it as dlclose unloads it, so that threads which outlive the library neither leak
// their storage nor call into unmapped code when they end.
void ReleaseAllThreadScratch();

// How many threads' storage exists.
std::size_t CountThreadScratch();

}  // namespace platform
