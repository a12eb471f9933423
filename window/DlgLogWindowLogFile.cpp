// Where the log window's engine writes its file, as the settings place it, and what a host may ask
// about that file: its path, and a purge of the older ones beside it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"
#include "settings/RegistryIO.h"
#include "settings/SettingsKeys.h"
#include "window/DlgLogWindow.h"

namespace {

// The longest prefix, in UTF-8 bytes, that leaves room in a file name (NAME_MAX bytes) for
// "_<yyyymmdd_hhmmss>_<n>.log" with the highest number the engine gives.
constexpr std::size_t kMaxPrefixBytes = 255 - 25;

bool IsControl(wchar_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

// strText for a line on standard error: a control character that a terminal would act on is
// shown as its code.
std::string Printable(const CString& strText) {
  std::string strOut;
  for (const wchar_t ch : strText) {
    if (IsControl(ch)) {
      strOut += platform::ToUtf8(platform::Format(L"\\x%02x", static_cast<unsigned>(ch)));
    } else {
      platform::AppendUtf8(strOut, std::wstring_view(&ch, 1));
    }
  }
  return strOut;
}

// Why strPrefix cannot be the file's prefix, or null when it can.
const char* PrefixFault(const CString& strPrefix) {
  if (strPrefix.find(L'/') != CString::npos || strPrefix == L"." || strPrefix == L"..") {
    return "it would name another directory";
  }
  for (const wchar_t ch : strPrefix) {
    if (IsControl(ch)) return "it holds a control character";
  }
  // The purge looks for "<prefix>_*.log": a wildcard in the prefix would match other programs'
  // files there.
  if (strPrefix.find_first_of(L"*?") != CString::npos) return "it holds a wildcard (* or ?)";
  if (platform::ToUtf8(strPrefix).size() > kMaxPrefixBytes) return "it is too long for a file name";
  return nullptr;
}

}  // namespace

void CDlgLogWindow::OpenLogFileFromSettings() {
  const CRegistryIO settings(m_strConfigDir, SETTINGS_FILE_NAME, 0);
  const CString strDirSetting =
      platform::Trim(settings.ReadString(SETTINGS_SECTION_GENERAL, SETTINGS_KEY_LOG_DIRECTORY, L""));
  const CString strPrefixSetting = platform::Trim(
      settings.ReadString(SETTINGS_SECTION_GENERAL, SETTINGS_KEY_LOG_FILE_PREFIX, L""));
  const std::string strFile = platform::ToUtf8(m_strConfigDir + SETTINGS_FILE_NAME);

  m_strEnginePrefix = SETTINGS_DEFAULT_LOG_FILE_PREFIX;
  if (!strPrefixSetting.empty()) {
    if (const char* szFault = PrefixFault(strPrefixSetting)) {
      std::fprintf(stderr, "QuorinLog: log file prefix \"%s\" in %s not used: %s; the prefix is %s\n",
                   Printable(strPrefixSetting).c_str(), strFile.c_str(), szFault,
                   platform::ToUtf8(SETTINGS_DEFAULT_LOG_FILE_PREFIX).c_str());
    } else {
      m_strEnginePrefix = strPrefixSetting;
    }
  }

  m_strEngineDir.reset();
  if (!strDirSetting.empty()) {
    // Relative to the settings file that names it, wherever the host's current directory is.
    CString strDir = platform::AbsolutePath(
        strDirSetting.front() == L'/' ? strDirSetting : m_strConfigDir + strDirSetting);
    if (strDir.back() != L'/') strDir += L'/';
    // The default directory's own rules: it fits MAX_PATH characters with its terminator (the
    // purge finds files by paths of that size), and it is a directory this process may write in,
    // through a link or not, but not a dangling link. The engine is then sure to find it there and
    // never asks the user about a missing parent.
    const int nError = strDir.size() >= static_cast<std::size_t>(MAX_PATH)
                           ? ENAMETOOLONG
                           : platform::CreateDirectories(strDir, 0755);
    if (nError != 0) {
      std::fprintf(stderr,
                   "QuorinLog: log directory \"%s\" in %s not used: %s; the log goes to the "
                   "default log directory\n",
                   Printable(strDir).c_str(), strFile.c_str(), std::strerror(nError));
    } else {
      m_strEngineDir = strDir;
    }
  }

  bool bOpen = m_LogEngine.OpenLogFile(m_strEnginePrefix.c_str(),
                                       m_strEngineDir ? m_strEngineDir->c_str() : nullptr);
  // A directory that passed the checks may still refuse the file (a full disk, a security
  // module): the engine has told why on standard error, and a file where the log has always gone
  // is better than none.
  if (!bOpen && m_strEngineDir) {
    m_strEngineDir.reset();
    bOpen = m_LogEngine.OpenLogFile(m_strEnginePrefix.c_str(), nullptr);
  }
  m_bLogFileOpen = bOpen;
}

CString CDlgLogWindow::GetLogFilePath() const { return m_LogEngine.GetLogFilePath(); }

void CDlgLogWindow::PurgeLogFiles(int nCount) {
  // Where the file goes is settled as the window starts; the engine copies the texts.
  if (!m_bWindowReady.load(std::memory_order_acquire)) return;
  m_LogEngine.StartPurge(nCount, m_strEnginePrefix.c_str(),
                         m_strEngineDir ? m_strEngineDir->c_str() : nullptr);
}
