// The log file output: naming and opening the file, and writing the lines of each drain together
// (one write-through write for many lines) before the writer waits again.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/FileLine.h"
#include "engine/LogEngine.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"

bool CLogEngine::OpenLogFile(const wchar_t* szPrefix, const wchar_t* szDir) {
  {
    std::lock_guard lock(m_mtxFile);
    if (m_file.IsOpen()) return false;
  }
  if (!szPrefix) return false;
  m_strPrefix = platform::Trim(szPrefix);

  if (szDir) {
    m_strLogDir = szDir;
  } else {
    wchar_t szDefault[MAX_PATH];
    if (!GetDefaultLogDir(szDefault, MAX_PATH)) return false;
    m_strLogDir = szDefault;
  }
  // An empty directory text means the current directory.
  if (m_strLogDir.empty()) m_strLogDir = L"./";
  if (m_strLogDir.back() != L'/') m_strLogDir += L'/';

  if (platform::CreateDirectory(m_strLogDir) == platform::CreateDirResult::kParentMissing) {
    platform::ShowMessageBox(platform::Format(L"Unable to create directory:\n%s",
                                              m_strLogDir.c_str()));
    return false;
  }

  m_strFileName = MakeLogFileName(m_strPrefix, platform::GetLocalTime());
  m_strFileLogPath = m_strLogDir + m_strFileName;

  std::lock_guard lock(m_mtxFile);
  if (!m_file.Open(platform::ToFileSystemPath(m_strFileLogPath))) return false;
  m_bFileFailing = false;
  m_bFileOn.store(true, std::memory_order_release);
  return true;
}

void CLogEngine::CloseLogFile() {
  std::lock_guard lock(m_mtxFile);
  if (!m_file.IsOpen()) return;
  WritePendingFileLines();
  m_file.Close();
  m_bFileOn.store(false, std::memory_order_release);
}

bool CLogEngine::OpenInEditor() {
  platform::OpenInTextEditor(platform::ToFileSystemPath(m_strFileLogPath));
  return true;
}

void CLogEngine::AddFileLines(LogRecord* const* ppRecords, std::size_t nCount) {
  if (!m_bFileOn.load(std::memory_order_acquire)) return;
  std::lock_guard lock(m_mtxFile);
  if (!m_file.IsOpen()) return;
  for (std::size_t i = 0; i < nCount; ++i) {
    AppendFileLine(m_strPendingLines, *ppRecords[i]);
    // The line buffer's size bounds a group; a single longer line is written whole.
    if (m_strPendingLines.size() >= LOG_LINE_BUF_SIZE) WritePendingFileLines();
  }
}

void CLogEngine::FlushFileLines() {
  std::lock_guard lock(m_mtxFile);
  WritePendingFileLines();
}

void CLogEngine::WritePendingFileLines() {
  if (m_strPendingLines.empty()) return;
  if (m_file.Append(m_strPendingLines.data(), m_strPendingLines.size())) {
    m_bFileFailing = false;
  } else if (!m_bFileFailing) {
    // Told once when the trouble begins, not per line, and never in a box that would hold the
    // writer; the lines of this write are lost, later ones are written once the disk takes them.
    m_bFileFailing = true;
    const std::string strPath = platform::ToUtf8(m_strFileLogPath);
    std::fprintf(stderr, "QuorinLog: cannot write the log file %s: %s\n", strPath.c_str(),
                 std::strerror(errno));
  }
  m_strPendingLines.clear();
  if (m_strPendingLines.capacity() > 2 * LOG_LINE_BUF_SIZE) {
    m_strPendingLines.shrink_to_fit();
    m_strPendingLines.reserve(LOG_LINE_BUF_SIZE);
  }
}
