#include <algorithm>
#include <cwchar>

#include "engine/LogEngine.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

bool GetDefaultLogDir(wchar_t* szDir, int nCapacity) {
  if (!szDir || nCapacity <= 0) return false;
  CString strModule;
  const platform::ModulePathResult result = platform::GetModuleFileName(nullptr, strModule);
  // A path too long for the system to tell would not fit MAX_PATH characters either.
  if (result == platform::ModulePathResult::kTooLong) {
    platform::ShowMessageBox(L"The length of the module directory is too long");
    return false;
  }
  if (result != platform::ModulePathResult::kFound || strModule.empty()) {
    platform::ShowMessageBox(L"Unable to get the module directory");
    return false;
  }
  // The executable's path as a buffer of nCapacity characters holds it: cut to nCapacity - 1
  // characters when it does not fit, and then counted as nCapacity characters long.
  const std::size_t nPathLength = std::min(strModule.size(), static_cast<std::size_t>(nCapacity));
  const std::size_t nDirLength = strModule.rfind(L'/') + 1;
  // MAX_PATH characters count as too long; so does a cut that reaches into the directory, since
  // the cut path would name another directory.
  if (nPathLength == static_cast<std::size_t>(MAX_PATH) ||
      nDirLength > static_cast<std::size_t>(nCapacity) - 1) {
    platform::ShowMessageBox(L"The length of the module directory is too long");
    return false;
  }
  constexpr std::wstring_view kLogSubdir = L"./Log/";
  if (nDirLength + kLogSubdir.size() >= static_cast<std::size_t>(nCapacity)) return false;
  const CString strResult = strModule.substr(0, nDirLength) + CString(kLogSubdir);
  std::wmemcpy(szDir, strResult.c_str(), strResult.size() + 1);
  return true;
}
