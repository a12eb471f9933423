// Any bytes as a settings file: reads give defaults or the values the file holds, never a crash or
// a hang, and a key written into it reads back as written while the file's other lines stay.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/PrivateProfile.h"
#include "platform/Text.h"

namespace {

const std::string& FilePath() {
  static const std::string strPath = "/tmp/quorinlog-fuzz-" + std::to_string(::getpid()) + ".ini";
  return strPath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  const std::string& strPath = FilePath();
  std::ofstream(strPath, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(nSize));
  const CString strFile = platform::FromUtf8(strPath);

  wchar_t szValue[261];
  wchar_t szSection[261];
  for (const wchar_t* szKey : {L"LOG_LEVEL", L"Prefix Time Stamp", L"Auto Conceal Time", L""}) {
    platform::GetPrivateProfileInt(L"General", szKey, 7, strFile.c_str());
    platform::GetPrivateProfileString(L"General", szKey, L"dflt", szValue, 261, strFile.c_str());
  }
  platform::GetPrivateProfileSection(L"General", szSection, 261, strFile.c_str());
  platform::GetPrivateProfileSection(L"General", szSection, 2, strFile.c_str());

  if (platform::WritePrivateProfileString(L"General", L"FuzzKey", L"fuzz value", strFile.c_str())) {
    platform::GetPrivateProfileString(L"General", L"FuzzKey", L"", szValue, 261, strFile.c_str());
    if (CString(szValue) != L"fuzz value") std::abort();
  }
  ::unlink(strPath.c_str());
  return 0;
}
