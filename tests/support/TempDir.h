// A fresh directory under the system's temporary directory, removed with everything in it at the
// end of the test; and small file helpers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Text.h"
#include "platform/Types.h"

class TempDir {
 public:
  TempDir() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "quorinlog-XXXXXX").string();
    // An empty path when no directory could be made.
    if (const char* szDir = ::mkdtemp(strTemplate.data())) m_path = szDir;
  }
  ~TempDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  // The directory as a wide text ending in the separator.
  CString Dir() const { return platform::FromUtf8(m_path.string() + "/"); }

 private:
  std::filesystem::path m_path;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& strContent) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << strContent;
}
