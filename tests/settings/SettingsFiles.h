// A fresh temporary directory per test for settings files, and byte-exact file helpers.
#pragma once

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/Types.h"

class SettingsDir {
 public:
  SettingsDir() {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "quorinlog-settings-XXXXXX").string();
    if (::mkdtemp(strTemplate.data())) m_strDir = strTemplate;
  }
  ~SettingsDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
  }
  SettingsDir(const SettingsDir&) = delete;
  SettingsDir& operator=(const SettingsDir&) = delete;

  bool Ok() const { return !m_strDir.empty(); }
  // The directory without a trailing separator.
  const std::string& Dir() const { return m_strDir; }
  CString WideDir() const { return platform::FromUtf8(m_strDir); }
  std::string Path(const std::string& strName = "QuorinLog.ini") const {
    return m_strDir + "/" + strName;
  }
  CString WidePath(const std::string& strName = "QuorinLog.ini") const {
    return platform::FromUtf8(Path(strName));
  }

  // The names in the directory, sorted; shows temporary files left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_strDir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string m_strDir;
};

inline void WriteBytes(const std::string& strPath, const std::string& strBytes) {
  std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
  out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
}

inline std::string ReadBytes(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
