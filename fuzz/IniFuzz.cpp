// Any bytes as a settings file. Every read gives a default or what the file holds, and with every
// buffer size from 1 to kMaxBuffer (or until the whole result fits) gives a cut of what it gives
// with room to spare and stays inside its buffer: each buffer is a heap block of exactly its size,
// so AddressSanitizer sees a write one past it. A key written into the file reads back as written
// and shows in the lists; deleting it, and then its section, leaves neither to be read.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/PrivateProfile.h"
#include "platform/Text.h"
#include "settings/RegistryIO.h"

namespace {

// Beyond the largest buffer a caller of these functions passes (MAX_PATH + 1).
constexpr UINT kMaxBuffer = 300;
constexpr wchar_t kFiller = L'\x7f';

// In memory where the system has a tmpfs: every write syncs the file and its directory, which on
// a disk would take most of each run's time.
const std::string& FilePath() {
  static const std::string strPath =
      std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/quorinlog-fuzz-" +
      std::to_string(::getpid()) + ".ini";
  return strPath;
}

void Require(bool bHolds) {
  if (!bHolds) std::abort();
}

// One read into a caller's buffer: a value, or a list of texts each followed by a terminator.
struct Read {
  bool bList;
  UINT (*pfnRead)(wchar_t* pBuffer, UINT nSize, const wchar_t* szFile);
};

const Read kReads[] = {
    {false,
     [](wchar_t* p, UINT n, const wchar_t* f) {
       return platform::GetPrivateProfileString(L"General", L"LOG_LEVEL", L"dflt", p, n, f);
     }},
    {false,
     [](wchar_t* p, UINT n, const wchar_t* f) {
       return platform::GetPrivateProfileString(L"general", L"", L"dflt", p, n, f);
     }},
    {false,
     [](wchar_t* p, UINT n, const wchar_t* f) {
       return platform::GetPrivateProfileString(L"General", L"missing key", L"d f \t ", p, n, f);
     }},
    {true,
     [](wchar_t* p, UINT n, const wchar_t* f) {
       return platform::GetPrivateProfileString(nullptr, nullptr, L"dflt", p, n, f);
     }},
    {true,
     [](wchar_t* p, UINT n, const wchar_t* f) {
       return platform::GetPrivateProfileString(L"General", nullptr, L"dflt", p, n, f);
     }},
    {true,
     [](wchar_t* p, UINT n, const wchar_t* f) {
       return platform::GetPrivateProfileSection(L"General", p, n, f);
     }},
};
const Read& kKeyNames = kReads[4];
const Read& kSectionEntries = kReads[5];

// What a read gives with room to spare: its characters up to and including the final terminator.
CString ReadWhole(const Read& read, std::size_t nFileSize, const wchar_t* szFile) {
  // A list never has more characters than the file has bytes, and two terminators.
  std::vector<wchar_t> buffer(nFileSize + 64, kFiller);
  const UINT nLength = read.pfnRead(buffer.data(), static_cast<UINT>(buffer.size()), szFile);
  Require(nLength + 2 <= buffer.size());
  Require(buffer[nLength] == L'\0' &&
          (!read.bList || nLength == 0 || buffer[nLength - 1] == L'\0'));
  return CString(buffer.data(), nLength + 1);
}

// With nSize characters the read gives what fits of the whole: a value cut to nSize - 1 and
// terminated; a list that fits, or else one cut to nSize - 2 and ended by two terminators.
void CheckCut(const Read& read, const CString& strWhole, UINT nSize, const wchar_t* szFile) {
  std::vector<wchar_t> buffer(nSize, kFiller);
  const UINT nLength = read.pfnRead(buffer.data(), nSize, szFile);
  const UINT nWhole = static_cast<UINT>(strWhole.size() - 1);
  if (read.bList && nSize >= 2 && nWhole + 1 > nSize) {
    Require(nLength == nSize - 2 && buffer[nSize - 2] == L'\0' && buffer[nSize - 1] == L'\0');
  } else {
    Require(nLength == std::min(nWhole, nSize - 1) && buffer[nLength] == L'\0');
  }
  Require(std::equal(buffer.begin(), buffer.begin() + nLength, strWhole.begin()));
}

bool ListHolds(const CString& strList, const CString& strText) {
  for (std::size_t nPos = 0; nPos < strList.size(); nPos = strList.find(L'\0', nPos) + 1) {
    if (strList.compare(nPos, strText.size() + 1, strText.c_str(), strText.size() + 1) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  const std::string& strPath = FilePath();
  std::ofstream(strPath, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(nSize));
  const CString strFile = platform::FromUtf8(strPath);
  const wchar_t* szFile = strFile.c_str();

  for (const Read& read : kReads) {
    const CString strWhole = ReadWhole(read, nSize, szFile);
    // Every buffer larger than the whole result takes it whole; one or two sizes of those are
    // enough, the many more would only slow each run down.
    const UINT nLargest = static_cast<UINT>(std::min<std::size_t>(kMaxBuffer, strWhole.size() + 2));
    for (UINT nBuffer = 1; nBuffer <= nLargest; ++nBuffer) {
      CheckCut(read, strWhole, nBuffer, szFile);
    }
  }
  for (const wchar_t* szKey : {L"LOG_LEVEL", L"Prefix Time Stamp", L"Auto Conceal Time", L""}) {
    platform::GetPrivateProfileInt(L"General", szKey, 7, szFile);
  }

  CRegistryIO io(L"", strFile, 1);
  for (const wchar_t* szKey : {L"LOG_LEVEL", L"Auto Conceal Time", L""}) {
    io.ReadInt(L"General", szKey, 7);
    io.ReadString(L"General", szKey, L"dflt");
    io.ReadDouble(L"General", szKey, 1.5);
  }
  io.ReadSection(L"General");

  if (platform::WritePrivateProfileString(L"General", L"FuzzKey", L"fuzz value", szFile)) {
    wchar_t szValue[16];
    platform::GetPrivateProfileString(L"General", L"FuzzKey", L"", szValue, 16, szFile);
    Require(CString(szValue) == L"fuzz value");
    const std::size_t nFileSize = nSize + 64;
    Require(ListHolds(ReadWhole(kKeyNames, nFileSize, szFile), L"FuzzKey"));
    Require(ListHolds(ReadWhole(kSectionEntries, nFileSize, szFile), L"FuzzKey=fuzz value"));

    Require(platform::WritePrivateProfileString(L"General", L"FuzzKey", nullptr, szFile) != 0);
    Require(platform::GetPrivateProfileInt(L"General", L"FuzzKey", 7, szFile) == 7);
    Require(platform::WritePrivateProfileString(L"General", nullptr, nullptr, szFile) != 0);
    Require(ReadWhole(kSectionEntries, nFileSize, szFile).size() == 1);
    Require(ReadWhole(kKeyNames, nFileSize, szFile).size() == 1);
  }
  ::unlink(strPath.c_str());
  return 0;
}
