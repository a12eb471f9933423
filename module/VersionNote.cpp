// The library's version data, readable from the file without loading it: an ELF note section
// ".note.quorinlog" with two notes of the owner "QuorinLog". Type 1 holds the numbers (file and
// product version as four 16-bit parts each, then the file flags and the file type); type 2 holds
// "Key=Value" texts, each ending in a zero byte, which `readelf -p .note.quorinlog` lists and
// scripts/version-info prints.
#include <cstddef>
#include <cstdint>

#include "QuorinLogVersion.h"

#ifndef QUORINLOG_FILE_NAME
#error "QUORINLOG_FILE_NAME must name the library file (libQuorinLog.so or libQuorinLogD.so)"
#endif

namespace {

// Both notes are members of one object so that their order in the section is fixed; each part of
// a note is padded to four bytes, as the ELF note format asks.
constexpr std::uint32_t kNoteNumbers = 1;
constexpr std::uint32_t kNoteTexts = 2;
constexpr std::uint32_t kFileFlagDebug = 1;
constexpr std::uint32_t kFileTypeSharedLibrary = 2;

#ifdef NDEBUG
constexpr std::uint32_t kFileFlags = 0;
#define QUORINLOG_FILE_FLAGS_TEXT "none"
#else
constexpr std::uint32_t kFileFlags = kFileFlagDebug;
#define QUORINLOG_FILE_FLAGS_TEXT "Debug"
#endif

// Qt 6 renders at each monitor's own scale without being asked, which is what a Windows manifest's
// per-monitor DPI awareness declares; and a Linux library never asks for other privileges than the
// host's, which is the manifest's "asInvoker" without UI access.
constexpr char kTexts[] =
    "FileVersion=" QUORINLOG_VERSION_STRING "\0"
    "ProductVersion=" QUORINLOG_VERSION_STRING "\0"
    "FileDescription=Log manager\0"
    "ProductName=QuorinLog\0"
    "InternalName=" QUORINLOG_FILE_NAME "\0"
    "OriginalFilename=" QUORINLOG_FILE_NAME "\0"
    "FileFlags=" QUORINLOG_FILE_FLAGS_TEXT "\0"
    "FileType=Shared library\0"
    "Language=en-US, UTF-8\0"
    "ExecutionLevel=asInvoker, uiAccess=false\0"
    "DpiAwareness=PerMonitorV2 (Qt 6 default)\0";

constexpr std::uint32_t Padded(std::uint32_t nSize) { return (nSize + 3) & ~std::uint32_t{3}; }

constexpr char kOwner[] = "QuorinLog";

struct VersionNotes {
  std::uint32_t nNumbersNameSize = sizeof kOwner;
  std::uint32_t nNumbersDescSize = 24;
  std::uint32_t nNumbersType = kNoteNumbers;
  char szNumbersName[Padded(sizeof kOwner)] = "QuorinLog";
  std::uint16_t nFileVersion[4] = {QUORINLOG_VERSION_MAJOR, QUORINLOG_VERSION_MINOR,
                                   QUORINLOG_VERSION_PATCH, QUORINLOG_VERSION_TWEAK};
  std::uint16_t nProductVersion[4] = {QUORINLOG_VERSION_MAJOR, QUORINLOG_VERSION_MINOR,
                                      QUORINLOG_VERSION_PATCH, QUORINLOG_VERSION_TWEAK};
  std::uint32_t nFileFlags = kFileFlags;
  std::uint32_t nFileType = kFileTypeSharedLibrary;

  std::uint32_t nTextsNameSize = sizeof kOwner;
  std::uint32_t nTextsDescSize = sizeof kTexts;
  std::uint32_t nTextsType = kNoteTexts;
  char szTextsName[Padded(sizeof kOwner)] = "QuorinLog";
  char szTexts[Padded(sizeof kTexts)] = {};
};

constexpr VersionNotes MakeNotes() {
  VersionNotes notes;
  for (std::uint32_t i = 0; i < sizeof kTexts; ++i) notes.szTexts[i] = kTexts[i];
  return notes;
}

static_assert(sizeof(VersionNotes) % 4 == 0);
static_assert(offsetof(VersionNotes, nTextsNameSize) == 12 + Padded(sizeof kOwner) + 24);

[[gnu::section(".note.quorinlog"), gnu::used, gnu::aligned(4)]] constexpr VersionNotes
    kVersionNotes = MakeNotes();

}  // namespace
