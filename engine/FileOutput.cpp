// The log file output: naming and opening the file, and writing the lines of a drain in groups
// (one write-through write for many lines), bounded in lines and in time.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/DefaultLogDir.h"
#include "engine/FileLine.h"
#include "engine/LogEngine.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"

namespace {

// One line per failed open, whatever the cause: a log that is not written is otherwise never
// noticed, least of all by a host without a window or a reader of its message boxes.
void ReportOpenFailure(const CString& strPath, int nError) {
  std::fprintf(stderr, "QuorinLog: cannot open log file \"%s\": %s\n",
               platform::ToUtf8(strPath).c_str(), std::strerror(nError));
}

// The most log files of one prefix opened in one second while each is held.
constexpr int kMostFilesPerSecond = 1000;

// "<prefix>_<yyyymmdd_hhmmss>_<n>.log" for the stamped name "<prefix>_<yyyymmdd_hhmmss>.log".
CString NumberedLogFileName(const CString& strFileName, int nNumber) {
  return platform::Format(L"%s_%d.log", strFileName.substr(0, strFileName.size() - 4).c_str(),
                          nNumber);
}

}  // namespace

bool CLogEngine::OpenLogFile(const wchar_t* szPrefix, const wchar_t* szDir) {
  {
    std::lock_guard lock(m_mtxFile);
    if (m_file.IsOpen()) return false;
  }
  if (!szPrefix) return false;
  m_strPrefix = platform::Trim(szPrefix);
  // Named once: a failure is told with the path the file would have had.
  const CString strFileName = MakeLogFileName(m_strPrefix, platform::GetLocalTime());

  if (szDir) {
    m_strLogDir = szDir;
  } else {
    const LogDirChoice choice = ChooseDefaultLogDir(MAX_PATH);
    // Without an executable path to start from, a message box has told the user already.
    if (choice.strDir.empty()) return false;
    if (choice.nError != 0) {
      ReportOpenFailure(choice.strDir + strFileName, choice.nError);
      return false;
    }
    m_strLogDir = choice.strDir;
  }
  // An empty directory text means the current directory.
  if (m_strLogDir.empty()) m_strLogDir = L"./";
  if (m_strLogDir.back() != L'/') m_strLogDir += L'/';

  const platform::CreateDirResult dirResult = platform::CreateDirectory(m_strLogDir);
  // A directory that could not be made says more than the open in it will ("no such file").
  const int nDirError = dirResult == platform::CreateDirResult::kFailed ? errno : 0;
  if (dirResult == platform::CreateDirResult::kParentMissing) {
    platform::ShowMessageBox(platform::Format(L"Unable to create directory:\n%s",
                                              m_strLogDir.c_str()));
    ReportOpenFailure(m_strLogDir + strFileName, ENOENT);
    return false;
  }

  // Made absolute now: the current directory may change while the file is open.
  const CString strAbsoluteDir = platform::AbsolutePath(m_strLogDir);

  std::lock_guard lock(m_mtxFile);
  // A file of this second that another engine holds (another process of the program, started in
  // the same second) is that engine's alone: this one takes the next number, so that each of them
  // keeps every line it logs. A file that nobody holds is appended to.
  for (int nNumber = 1;; ++nNumber) {
    m_strFileName = nNumber == 1 ? strFileName : NumberedLogFileName(strFileName, nNumber);
    m_strFileLogPath = m_strLogDir + m_strFileName;
    if (m_file.Open(platform::ToFileSystemPath(m_strFileLogPath))) break;
    if (errno != EWOULDBLOCK || nNumber == kMostFilesPerSecond) {
      ReportOpenFailure(m_strFileLogPath, nDirError != 0 ? nDirError : errno);
      return false;
    }
  }
  {
    std::lock_guard pathLock(m_mtxOpenFilePath);
    m_strOpenFilePath = strAbsoluteDir + m_strFileName;
  }
  m_bFileOn.store(true, std::memory_order_release);
  return true;
}

void CLogEngine::CloseLogFile() {
  std::lock_guard lock(m_mtxFile);
  if (!m_file.IsOpen()) return;
  WritePendingFileLines();
  m_file.Close();
  m_bFileOn.store(false, std::memory_order_release);
  std::lock_guard pathLock(m_mtxOpenFilePath);
  m_strOpenFilePath.clear();
}

CString CLogEngine::GetLogFilePath() const {
  std::lock_guard lock(m_mtxOpenFilePath);
  return m_strOpenFilePath;
}

bool CLogEngine::OpenInEditor() {
  platform::OpenInTextEditor(platform::ToFileSystemPath(m_strFileLogPath));
  return true;
}

void CLogEngine::AddFileLine(const LogRecord& record) {
  if (!m_bFileOn.load(std::memory_order_acquire)) return;
  std::lock_guard lock(m_mtxFile);
  if (!m_file.IsOpen()) return;
  const auto now = std::chrono::steady_clock::now();
  if (m_nPendingLineEnds.empty()) m_tFirstPendingLine = now;
  AppendFileLine(m_strPendingLines, record);
  m_nPendingLineEnds.push_back(m_strPendingLines.size());
  // What the other outputs took since the last line: the group is looked at only here, and the
  // next look comes after they have served the next record, which may take as long again.
  const auto tOthers =
      m_tLastFileLine ? now - *m_tLastFileLine : std::chrono::steady_clock::duration::zero();
  m_tLastFileLine = now;
  // Lines wait for the end of the drain so that many share one write-through write: such a write
  // costs about as much for one line as for thousands. But never long: a writer that never finds
  // the queue empty still reaches the disk in bounded time, and a group that would pass its time
  // while the other outputs serve the next record goes now. The line buffer's size bounds a group
  // too; a single longer line is written whole.
  if (m_strPendingLines.size() >= LOG_LINE_BUF_SIZE ||
      now - m_tFirstPendingLine + tOthers >= LOG_FILE_GROUP_TIME) {
    WritePendingFileLines();
    // The write's own time is not the other outputs'.
    m_tLastFileLine = std::chrono::steady_clock::now();
    // This record is the last output's last one: everything popped so far is served and written.
    PublishServed();
  }
}

void CLogEngine::FlushFileLines() {
  std::lock_guard lock(m_mtxFile);
  WritePendingFileLines();
  // The writer may sleep now: the time until the next drain is no output's.
  m_tLastFileLine.reset();
}

void CLogEngine::WritePendingFileLines() {
  if (m_strPendingLines.empty()) return;
  if (!m_file.Append(m_strPendingLines.data(), m_strPendingLines.size(),
                     m_nPendingLineEnds)) {
    // Never in a box that would hold the writer, and not per failed write: a disk that stays full
    // is told about at most once a minute. The lines of this write that did not reach the disk
    // are lost; later ones are written once the disk takes them.
    const auto now = std::chrono::steady_clock::now();
    if (!m_tLastFileNotice || now - *m_tLastFileNotice >= LOG_FILE_NOTICE_INTERVAL) {
      m_tLastFileNotice = now;
      const std::string strPath = platform::ToUtf8(m_strFileLogPath);
      std::fprintf(stderr, "QuorinLog: cannot write the log file %s: %s\n", strPath.c_str(),
                   std::strerror(errno));
    }
  }
  m_strPendingLines.clear();
  m_nPendingLineEnds.clear();
  if (m_strPendingLines.capacity() > 2 * LOG_LINE_BUF_SIZE) {
    m_strPendingLines.shrink_to_fit();
    m_strPendingLines.reserve(LOG_LINE_BUF_SIZE);
  }
}
