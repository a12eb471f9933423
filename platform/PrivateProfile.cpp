#include "platform/PrivateProfile.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace platform {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------------------------
// Text of the file. All structure (brackets, '=', comment marks, blanks, line ends) is ASCII, and
// no byte of a multi-byte UTF-8 sequence is ASCII, so lines are parsed as bytes and only names
// and values are decoded.

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\v' || ch == '\f'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsQuoted(std::string_view text) {
  return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
         text.back() == text.front();
}

std::string_view Unquote(std::string_view value) {
  return IsQuoted(value) ? value.substr(1, value.size() - 2) : value;
}

enum class LineKind { kBlank, kComment, kSection, kEntry, kOther };

struct ProfileLine {
  std::size_t nBegin = 0;    // first byte of the line's text
  std::size_t nTextEnd = 0;  // end of the text, where the line end starts
  std::size_t nEnd = 0;      // end of the line end; equals nTextEnd on an unterminated last line
  LineKind kind = LineKind::kBlank;
  std::string_view name;   // section name or key
  std::string_view value;  // the value of an entry; the whole text of a kOther line
};

class LineScanner {
 public:
  explicit LineScanner(std::string_view content)
      : m_content(content), m_nPos(content.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0) {}

  bool Next(ProfileLine& line) {
    if (m_nPos >= m_content.size()) return false;
    line.nBegin = m_nPos;
    std::size_t nTextEnd = m_content.find_first_of("\r\n", m_nPos);
    if (nTextEnd == std::string_view::npos) nTextEnd = m_content.size();
    std::size_t nEnd = nTextEnd;
    if (nEnd < m_content.size()) {
      nEnd +=
          (m_content[nEnd] == '\r' && nEnd + 1 < m_content.size() && m_content[nEnd + 1] == '\n')
              ? 2
              : 1;
    }
    line.nTextEnd = nTextEnd;
    line.nEnd = nEnd;
    m_nPos = nEnd;
    Classify(TrimBlanks(m_content.substr(line.nBegin, nTextEnd - line.nBegin)), line);
    return true;
  }

 private:
  static void Classify(std::string_view text, ProfileLine& line) {
    line.name = {};
    line.value = {};
    if (text.empty()) {
      line.kind = LineKind::kBlank;
    } else if (text.front() == ';' || text.front() == '#') {
      line.kind = LineKind::kComment;
    } else if (text.front() == '[') {
      line.kind = LineKind::kSection;
      const std::string_view rest = text.substr(1);
      line.name = TrimBlanks(rest.substr(0, rest.find(']')));
    } else if (const std::size_t nEquals = text.find('='); nEquals != std::string_view::npos) {
      line.kind = LineKind::kEntry;
      line.name = TrimBlanks(text.substr(0, nEquals));
      line.value = TrimBlanks(text.substr(nEquals + 1));
    } else {
      line.kind = LineKind::kOther;
      line.value = text;
    }
  }

  std::string_view m_content;
  std::size_t m_nPos;
};

// Names compare after simple Unicode lower-casing, independent of the process locale.
locale_t CaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

CString FoldCase(CString text) {
  const locale_t locale = CaseLocale();
  for (wchar_t& ch : text) {
    if (locale) {
      ch = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(ch), locale));
    } else if (ch >= L'A' && ch <= L'Z') {
      ch = static_cast<wchar_t>(ch - L'A' + L'a');
    }
  }
  return text;
}

class NameMatcher {
 public:
  explicit NameMatcher(const wchar_t* szName) : m_strFolded(FoldCase(Trim(szName))) {}

  bool Matches(std::string_view name) const {
    // A UTF-8 text never decodes to more characters than it has bytes.
    if (name.size() < m_strFolded.size()) return false;
    return FoldCase(FromUtf8(name)) == m_strFolded;
  }

 private:
  CString m_strFolded;
};

// Visits every line with whether it lies in a section of the given name.
template <typename Visit>
void ForEachLine(std::string_view content, const NameMatcher& section, Visit visit) {
  LineScanner scanner(content);
  ProfileLine line;
  bool bInSection = false;
  while (scanner.Next(line)) {
    if (line.kind == LineKind::kSection) bInSection = section.Matches(line.name);
    if (!visit(line, bInSection)) break;
  }
}

std::optional<std::string_view> FindValue(std::string_view content, const NameMatcher& section,
                                          const NameMatcher& key) {
  std::optional<std::string_view> value;
  ForEachLine(content, section, [&](const ProfileLine& line, bool bInSection) {
    if (bInSection && line.kind == LineKind::kEntry && key.Matches(line.name)) {
      value = Unquote(line.value);
      return false;
    }
    return true;
  });
  return value;
}

// New lines follow the file's own line ends.
std::string_view LineEndOf(std::string_view content) {
  const std::size_t nPos = content.find_first_of("\r\n");
  if (nPos == std::string_view::npos || content[nPos] == '\n') return "\n";
  return content.substr(nPos + 1).starts_with('\n') ? "\r\n" : "\r";
}

bool EndsInLineEnd(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Appends a new section, set off from what precedes it by one blank line.
void AppendSection(std::string& strOut, const wchar_t* szSection,
                   const std::vector<std::string>& lines, std::string_view eol) {
  std::string_view body = strOut;
  if (body.starts_with(kUtf8Bom)) body.remove_prefix(kUtf8Bom.size());
  if (!body.empty()) {
    if (!EndsInLineEnd(body)) strOut.append(eol);
    ProfileLine line;
    ProfileLine last;
    LineScanner scanner(strOut);
    while (scanner.Next(line)) last = line;
    if (last.kind != LineKind::kBlank) strOut.append(eol);
  }
  strOut.append("[").append(ToUtf8(Trim(szSection))).append("]").append(eol);
  for (const std::string& strLine : lines) strOut.append(strLine).append(eol);
}

bool HasLineBreak(std::wstring_view text) { return text.find_first_of(L"\r\n") != text.npos; }

bool IsWritableSection(const wchar_t* szSection) {
  if (!szSection) return false;
  const CString strName = Trim(szSection);
  return !strName.empty() && !HasLineBreak(szSection) && strName.find(L']') == CString::npos;
}

bool IsWritableKey(const wchar_t* szKey) {
  if (!szKey) return false;
  const CString strName = Trim(szKey);
  return !strName.empty() && !HasLineBreak(szKey) && strName.find(L'=') == CString::npos &&
         std::wstring_view(L"[;#").find(strName.front()) == std::wstring_view::npos;
}

bool IsReadableName(const wchar_t* szName) { return szName && !Trim(szName).empty(); }

std::string EncodeValue(const wchar_t* szValue) {
  std::string strValue = ToUtf8(szValue);
  if (!strValue.empty() &&
      (IsBlank(strValue.front()) || IsBlank(strValue.back()) || IsQuoted(strValue))) {
    return '"' + strValue + '"';
  }
  return strValue;
}

std::optional<int> ParseInt(std::string_view text) {
  std::size_t i = 0;
  const bool bNegative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  const std::size_t nFirstDigit = i;
  std::uint32_t nValue = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    nValue = nValue * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (i == nFirstDigit) return std::nullopt;
  if (bNegative) nValue = 0u - nValue;
  return static_cast<int>(nValue);
}

UINT CopyToBuffer(std::wstring_view text, wchar_t* szBuffer, UINT nSize) {
  if (!szBuffer || nSize == 0) return 0;
  const std::size_t nCopy = std::min<std::size_t>(text.size(), nSize - 1);
  text.copy(szBuffer, nCopy);
  szBuffer[nCopy] = L'\0';
  return static_cast<UINT>(nCopy);
}

// ---------------------------------------------------------------------------------------------
// The file itself.

enum class Load { kMissing, kLoaded, kUnusable };

bool ReadAll(int fd, std::string& strContent) {
  std::size_t nHave = 0;
  for (;;) {
    // One byte beyond the limit tells a file that is too large.
    const std::size_t nRoom = PROFILE_MAX_FILE_BYTES + 1 - nHave;
    if (nRoom == 0) return false;
    strContent.resize(nHave + std::min<std::size_t>(nRoom, 64 * 1024));
    const ssize_t nRead = ::read(fd, strContent.data() + nHave, strContent.size() - nHave);
    if (nRead < 0 && errno == EINTR) continue;
    if (nRead < 0) return false;
    if (nRead == 0) break;
    nHave += static_cast<std::size_t>(nRead);
  }
  strContent.resize(nHave);
  return true;
}

// Never blocks: a FIFO or a device at the path is refused before anything is read from it.
Load LoadFile(const std::string& strPath, std::string& strContent, mode_t& nMode) {
  strContent.clear();
  if (strPath.empty()) return Load::kUnusable;
  const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? Load::kMissing : Load::kUnusable;
  Load result = Load::kUnusable;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uintmax_t>(st.st_size) <= PROFILE_MAX_FILE_BYTES) {
    strContent.reserve(static_cast<std::size_t>(st.st_size));
    if (ReadAll(fd, strContent)) {
      nMode = st.st_mode & 07777;
      result = Load::kLoaded;
    }
  }
  ::close(fd);
  if (strContent.starts_with("\xFF\xFE") || strContent.starts_with("\xFE\xFF")) {
    result = Load::kUnusable;
  }
  return result;
}

std::optional<std::string> ReadProfile(const wchar_t* szFileName) {
  if (!szFileName) return std::nullopt;
  std::string strContent;
  mode_t nMode = 0;
  if (LoadFile(ToUtf8(szFileName), strContent, nMode) != Load::kLoaded) return std::nullopt;
  return strContent;
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t nWritten = ::write(fd, content.data(), content.size());
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(nWritten));
  }
  return true;
}

std::string UniqueSuffix() {
  static std::atomic<std::uint32_t> s_nCounter{0};
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::to_string(::getpid()) + "-" + std::to_string(s_nCounter.fetch_add(1)) + "-" +
         std::to_string(ts.tv_nsec);
}

// Writes content to a new file beside strPath and renames it over strPath. A new file gets the
// process's usual permissions (0666 less the umask); a replaced one keeps its mode.
bool ReplaceFile(const std::string& strPath, std::string_view content,
                 std::optional<mode_t> nOldMode) {
  const std::size_t nSlash = strPath.rfind('/');
  const std::string strDir = nSlash == std::string::npos ? "" : strPath.substr(0, nSlash + 1);
  const std::string strBase = strPath.substr(strDir.size());
  // Short enough for any file-name limit, yet says whose temporary file it is.
  const std::string strPrefix = strDir + "." + strBase.substr(0, 64) + ".";
  std::string strTemp;
  int fd = -1;
  for (int nTry = 0; fd < 0 && nTry < 100; ++nTry) {
    strTemp = strPrefix + UniqueSuffix() + ".tmp";
    fd = ::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool bOk =
      WriteAll(fd, content) && (!nOldMode || ::fchmod(fd, *nOldMode) == 0) && ::fsync(fd) == 0;
  bOk = ::close(fd) == 0 && bOk;
  bOk = bOk && ::rename(strTemp.c_str(), strPath.c_str()) == 0;
  if (!bOk) {
    ::unlink(strTemp.c_str());
    return false;
  }
  // The rename itself survives a crash only once the directory is on disk.
  const int fdDir =
      ::open(strDir.empty() ? "." : strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDir >= 0) {
    ::fsync(fdDir);
    ::close(fdDir);
  }
  return true;
}

// Reads the file for a rewrite and, if it can be rewritten, stores its new content. edit gets the
// old content (empty for a missing file) and returns the new one.
template <typename Edit>
BOOL RewriteProfile(const wchar_t* szFileName, Edit edit) {
  if (!szFileName || !*szFileName) return 0;
  std::string strPath = ToUtf8(szFileName);
  // Writing through a symbolic link updates the file it points to and keeps the link.
  struct stat st {};
  if (::lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* szReal = ::realpath(strPath.c_str(), nullptr)) {
      strPath = szReal;
      std::free(szReal);
    }
  }
  std::string strContent;
  mode_t nMode = 0;
  const Load load = LoadFile(strPath, strContent, nMode);
  if (load == Load::kUnusable) return 0;
  const std::string strNew = edit(std::string_view(strContent));
  return ReplaceFile(strPath, strNew,
                     load == Load::kLoaded ? std::optional<mode_t>(nMode) : std::nullopt)
             ? 1
             : 0;
}

std::string SetKey(std::string_view content, const wchar_t* szSection, const wchar_t* szKey,
                   const std::string& strLine) {
  const NameMatcher section(szSection);
  const NameMatcher key(szKey);
  const std::string_view eol = LineEndOf(content);
  std::optional<ProfileLine> target;
  std::optional<ProfileLine> lastOfFirstBlock;  // where a new key goes
  int nBlocks = 0;
  ForEachLine(content, section, [&](const ProfileLine& line, bool bInSection) {
    if (!bInSection) return true;
    if (line.kind == LineKind::kSection) {
      if (++nBlocks == 1) lastOfFirstBlock = line;
    } else if (line.kind == LineKind::kEntry && key.Matches(line.name)) {
      target = line;
      return false;
    } else if (nBlocks == 1 && (line.kind == LineKind::kEntry || line.kind == LineKind::kOther)) {
      lastOfFirstBlock = line;
    }
    return true;
  });

  std::string strOut;
  strOut.reserve(content.size() + strLine.size() + 16);
  if (target) {
    strOut.append(content.substr(0, target->nBegin))
        .append(strLine)
        .append(content.substr(target->nTextEnd));
  } else if (lastOfFirstBlock) {
    const std::size_t nAt = lastOfFirstBlock->nEnd;
    strOut.append(content.substr(0, nAt));
    if (lastOfFirstBlock->nEnd == lastOfFirstBlock->nTextEnd) strOut.append(eol);
    strOut.append(strLine).append(eol).append(content.substr(nAt));
  } else {
    strOut.append(content);
    AppendSection(strOut, szSection, {strLine}, eol);
  }
  return strOut;
}

std::string SetSection(std::string_view content, const wchar_t* szSection,
                       const std::vector<std::string>& entries) {
  const NameMatcher section(szSection);
  const std::string_view eol = LineEndOf(content);
  std::optional<ProfileLine> header;
  std::vector<ProfileLine> dropped;
  ForEachLine(content, section, [&](const ProfileLine& line, bool bInSection) {
    if (!bInSection) return true;
    if (line.kind == LineKind::kSection) {
      if (!header) header = line;
    } else if (line.kind == LineKind::kEntry || line.kind == LineKind::kOther) {
      dropped.push_back(line);
    }
    return true;
  });

  std::string strOut;
  if (!header) {
    strOut.assign(content);
    AppendSection(strOut, szSection, entries, eol);
    return strOut;
  }
  const auto appendEntries = [&] {
    for (const std::string& strEntry : entries) strOut.append(strEntry).append(eol);
  };
  if (dropped.empty()) {
    strOut.append(content.substr(0, header->nEnd));
    if (header->nEnd == header->nTextEnd && !entries.empty()) strOut.append(eol);
    appendEntries();
    strOut.append(content.substr(header->nEnd));
    return strOut;
  }
  std::size_t nCopied = 0;
  for (const ProfileLine& line : dropped) {
    strOut.append(content.substr(nCopied, line.nBegin - nCopied));
    if (&line == &dropped.front()) appendEntries();
    nCopied = line.nEnd;
  }
  strOut.append(content.substr(nCopied));
  return strOut;
}

}  // namespace

int GetPrivateProfileInt(const wchar_t* szSection, const wchar_t* szKey, int nDefault,
                         const wchar_t* szFileName) {
  if (!IsReadableName(szSection) || !IsReadableName(szKey)) return nDefault;
  const std::optional<std::string> content = ReadProfile(szFileName);
  if (!content) return nDefault;
  const std::optional<std::string_view> value =
      FindValue(*content, NameMatcher(szSection), NameMatcher(szKey));
  if (!value) return nDefault;
  return ParseInt(*value).value_or(nDefault);
}

UINT GetPrivateProfileString(const wchar_t* szSection, const wchar_t* szKey,
                             const wchar_t* szDefault, wchar_t* szReturned, UINT nSize,
                             const wchar_t* szFileName) {
  std::optional<std::string> content;
  if (IsReadableName(szSection) && IsReadableName(szKey)) content = ReadProfile(szFileName);
  if (content) {
    if (const auto value = FindValue(*content, NameMatcher(szSection), NameMatcher(szKey))) {
      return CopyToBuffer(FromUtf8(*value), szReturned, nSize);
    }
  }
  return CopyToBuffer(szDefault ? szDefault : L"", szReturned, nSize);
}

BOOL WritePrivateProfileString(const wchar_t* szSection, const wchar_t* szKey,
                               const wchar_t* szValue, const wchar_t* szFileName) {
  if (!IsWritableSection(szSection) || !IsWritableKey(szKey) || !szValue || HasLineBreak(szValue)) {
    return 0;
  }
  const std::string strLine = ToUtf8(Trim(szKey)) + "=" + EncodeValue(szValue);
  return RewriteProfile(szFileName, [&](std::string_view content) {
    return SetKey(content, szSection, szKey, strLine);
  });
}

UINT GetPrivateProfileSection(const wchar_t* szSection, wchar_t* pReturned, UINT nSize,
                              const wchar_t* szFileName) {
  if (!pReturned || nSize == 0) return 0;
  pReturned[0] = L'\0';
  if (nSize == 1) return 0;
  pReturned[1] = L'\0';
  if (!IsReadableName(szSection)) return 0;
  const std::optional<std::string> content = ReadProfile(szFileName);
  if (!content) return 0;

  std::size_t nUsed = 0;
  bool bFull = false;
  ForEachLine(*content, NameMatcher(szSection), [&](const ProfileLine& line, bool bInSection) {
    if (!bInSection || (line.kind != LineKind::kEntry && line.kind != LineKind::kOther)) {
      return true;
    }
    const CString strEntry = line.kind == LineKind::kEntry
                                 ? FromUtf8(line.name) + L"=" + FromUtf8(line.value)
                                 : FromUtf8(line.value);
    // Room for the entry, its terminator and the list's final one.
    if (nUsed + strEntry.size() + 2 > nSize) {
      const std::size_t nFit = nSize - 2 - nUsed;
      strEntry.copy(pReturned + nUsed, nFit);
      pReturned[nSize - 2] = L'\0';
      pReturned[nSize - 1] = L'\0';
      bFull = true;
      return false;
    }
    strEntry.copy(pReturned + nUsed, strEntry.size());
    nUsed += strEntry.size();
    pReturned[nUsed++] = L'\0';
    pReturned[nUsed] = L'\0';
    return true;
  });
  return bFull ? nSize - 2 : static_cast<UINT>(nUsed);
}

BOOL WritePrivateProfileSection(const wchar_t* szSection, const wchar_t* pEntries,
                                const wchar_t* szFileName) {
  if (!IsWritableSection(szSection) || !pEntries) return 0;
  std::vector<std::string> entries;
  for (const wchar_t* pEntry = pEntries; *pEntry; pEntry += std::wcslen(pEntry) + 1) {
    const CString strEntry = Trim(pEntry);
    if (HasLineBreak(pEntry) || strEntry.starts_with(L'[')) return 0;
    if (!strEntry.empty()) entries.push_back(ToUtf8(strEntry));
  }
  return RewriteProfile(szFileName, [&](std::string_view content) {
    return SetSection(content, szSection, entries);
  });
}

}  // namespace platform
