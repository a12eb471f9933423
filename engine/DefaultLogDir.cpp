#include "engine/DefaultLogDir.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <optional>

#include "engine/LogEngine.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/StateHome.h"

namespace {

// The directory that holds strPath's last component; strPath may end in separators.
CString ParentOf(CString strPath) {
  while (!strPath.empty() && strPath.back() == L'/') strPath.pop_back();
  const std::size_t nSlash = strPath.rfind(L'/');
  if (nSlash == CString::npos) return L"./";
  return strPath.substr(0, nSlash + 1);
}

}  // namespace

LogDirChoice ChooseLogDir(const CString& strBesideDir, const CString& strExecutable) {
  int nError = platform::CheckWritableDirectory(strBesideDir);
  if (nError == ENOENT) nError = platform::CheckWritableDirectory(ParentOf(strBesideDir));
  if (nError == 0) return {strBesideDir, 0};

  // An application installed under /usr or /opt and run by a normal user ends up here.
  const CString strName = strExecutable.substr(strExecutable.rfind(L'/') + 1);
  const std::optional<CString> strStateHome = platform::GetStateHome();
  if (!strStateHome || strName.empty()) return {strBesideDir, nError};
  const CString strStateDir = *strStateHome + L"QuorinLog/" + strName + L"/Log/";
  // The XDG rules ask for directories that only their user may enter; those that exist are kept
  // as they are.
  return {strStateDir, platform::CreateDirectories(strStateDir, 0700)};
}

LogDirChoice ChooseDefaultLogDir(int nCapacity) {
  if (nCapacity <= 0) return {};
  CString strModule;
  const platform::ModulePathResult result = platform::GetModuleFileName(nullptr, strModule);
  // A path too long for the system to tell would not fit MAX_PATH characters either.
  if (result == platform::ModulePathResult::kTooLong) {
    platform::ShowMessageBox(L"The length of the module directory is too long");
    return {};
  }
  if (result != platform::ModulePathResult::kFound || strModule.empty()) {
    platform::ShowMessageBox(L"Unable to get the module directory");
    return {};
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
    return {};
  }
  LogDirChoice choice = ChooseLogDir(strModule.substr(0, nDirLength) + L"./Log/", strModule);
  if (choice.nError == 0 && choice.strDir.size() >= static_cast<std::size_t>(nCapacity)) {
    choice.nError = ENAMETOOLONG;
  }
  return choice;
}

bool GetDefaultLogDir(wchar_t* szDir, int nCapacity) {
  if (!szDir) return false;
  const LogDirChoice choice = ChooseDefaultLogDir(nCapacity);
  // A choice that fits nCapacity has no error; no executable path leaves it empty.
  if (choice.nError != 0 || choice.strDir.empty()) return false;
  std::wmemcpy(szDir, choice.strDir.c_str(), choice.strDir.size() + 1);
  return true;
}
