// Settings files in a fresh temporary directory per test.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/Types.h"
#include "tests/support/TempDir.h"

class SettingsDir {
 public:
  bool Ok() const { return !m_dir.Path().empty(); }
  // The directory without a trailing separator.
  std::string Dir() const { return m_dir.Path().string(); }
  CString WideDir() const { return platform::FromUtf8(Dir()); }
  std::string Path(const std::string& strName = "QuorinLog.ini") const {
    return Dir() + "/" + strName;
  }
  CString WidePath(const std::string& strName = "QuorinLog.ini") const {
    return platform::FromUtf8(Path(strName));
  }

  // The names in the directory, sorted; shows temporary files left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempDir m_dir;
};
