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
#include <unordered_set>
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
bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\v' || ch == L'\f'; }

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
    const std::size_t nTextEnd = std::min({Find(m_nextLf), Find(m_nextCr), m_content.size()});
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
    // A NUL byte ends the line's text. No name or value can hold one, and a list of them could
    // not either: a NUL inside an entry would end the list early (a file ending in a NUL, as some
    // tools leave it, would otherwise get an empty last entry that hides all that is added after).
    std::string_view text = m_content.substr(line.nBegin, nTextEnd - line.nBegin);
    text = text.substr(0, text.find('\0'));
    Classify(TrimBlanks(text), line);
    return true;
  }

 private:
  // The next position of one byte at or after the scan position. A byte is searched for again
  // only once the scan has passed it, so that scanning stays linear in a file that has only one
  // kind of line end, and fast in a file of very long lines.
  struct NextByte {
    char ch;
    std::size_t nPos = 0;
    bool bKnown = false;
  };

  std::size_t Find(NextByte& next) const {
    if (!next.bKnown || (next.nPos != std::string_view::npos && next.nPos < m_nPos)) {
      next.nPos = m_content.find(next.ch, m_nPos);
      next.bKnown = true;
    }
    return next.nPos;
  }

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
  NextByte m_nextLf{'\n'};
  NextByte m_nextCr{'\r'};
};

// Names compare after simple Unicode lower-casing, independent of the process locale.
locale_t CaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

CString FoldCase(CString text) {
  const locale_t locale = CaseLocale();
  for (wchar_t& ch : text) {
    if (ch >= L'A' && ch <= L'Z') {
      ch = static_cast<wchar_t>(ch - L'A' + L'a');
    } else if (ch > 0x7F && locale) {
      ch = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(ch), locale));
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

// An empty name is a name like any other: the section under a "[]" header, the key of a line
// that starts with '='.
bool IsWritableSection(const wchar_t* szSection) {
  if (!szSection) return false;
  return !HasLineBreak(szSection) && Trim(szSection).find(L']') == CString::npos;
}

bool IsWritableKey(const wchar_t* szKey) {
  if (!szKey) return false;
  const CString strName = Trim(szKey);
  return !HasLineBreak(szKey) && strName.find(L'=') == CString::npos &&
         (strName.empty() || std::wstring_view(L"[;#").find(strName.front()) == CString::npos);
}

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

// Characters go into callers' buffers by std::copy_n, which becomes a memmove that
// AddressSanitizer checks against the buffer's bounds; string copy() goes through wmemcpy, which
// it does not check.
UINT CopyToBuffer(std::wstring_view text, wchar_t* szBuffer, UINT nSize) {
  if (!szBuffer || nSize == 0) return 0;
  const std::size_t nCopy = std::min<std::size_t>(text.size(), nSize - 1);
  std::copy_n(text.data(), nCopy, szBuffer);
  szBuffer[nCopy] = L'\0';
  return static_cast<UINT>(nCopy);
}

// Fills a caller's buffer with a list of texts, each followed by a terminator and the list by one
// more, never writing past nSize. The text that does not fit is cut so that the buffer still
// ends in two terminators; any after it are dropped.
class ListWriter {
 public:
  ListWriter(wchar_t* pBuffer, UINT nSize) : m_pBuffer(pBuffer), m_nSize(pBuffer ? nSize : 0) {
    if (m_nSize >= 1) m_pBuffer[0] = L'\0';
    if (m_nSize >= 2) m_pBuffer[1] = L'\0';
  }

  // False once the buffer is full: nothing more is taken. An empty text is skipped, as it would
  // read as the end of the list.
  bool Add(std::wstring_view text) {
    if (m_bFull) return false;
    if (text.empty()) return true;
    // The text, its terminator and the list's final one. m_nUsed stays at most m_nSize - 1: the
    // list's final terminator always lies inside the buffer.
    if (m_nSize >= 2 && m_nUsed + text.size() + 2 <= m_nSize) {
      std::copy_n(text.data(), text.size(), m_pBuffer + m_nUsed);
      m_nUsed += text.size();
      m_pBuffer[m_nUsed++] = L'\0';
      m_pBuffer[m_nUsed] = L'\0';
      return true;
    }
    m_bFull = true;
    if (m_nSize < 2) return false;
    // When the texts before already fill the buffer, nothing of this one fits.
    const std::size_t nLast = m_nSize - 2;
    if (m_nUsed < nLast) {
      std::copy_n(text.data(), std::min(text.size(), nLast - m_nUsed), m_pBuffer + m_nUsed);
    }
    m_pBuffer[nLast] = L'\0';
    m_pBuffer[nLast + 1] = L'\0';
    return false;
  }

  // The characters of the list without its final terminator; nSize - 2 when it was cut.
  UINT Result() const {
    if (m_bFull) return m_nSize >= 2 ? m_nSize - 2 : 0;
    return static_cast<UINT>(m_nUsed);
  }

 private:
  wchar_t* m_pBuffer;
  UINT m_nSize;
  std::size_t m_nUsed = 0;
  bool m_bFull = false;
};

// Lists each name once, in the spelling of its first appearance; names match without regard to
// case, so a set of the folded names tells the repeats in one pass however many there are.
class NameList {
 public:
  explicit NameList(ListWriter& list) : m_list(list) {}

  bool Add(std::string_view name) {
    if (!m_seen.insert(Folded(name)).second) return true;
    return m_list.Add(FromUtf8(name));
  }

 private:
  // Most names are ASCII, and folded in place they mostly fit a short string without an
  // allocation.
  static std::string Folded(std::string_view name) {
    std::string strFolded(name);
    for (char& ch : strFolded) {
      if (static_cast<unsigned char>(ch) > 0x7F) return ToUtf8(FoldCase(FromUtf8(name)));
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return strFolded;
  }

  ListWriter& m_list;
  std::unordered_set<std::string> m_seen;
};

// ---------------------------------------------------------------------------------------------
// The file itself.

enum class Load { kMissing, kLoaded, kUnusable };

// What a rewrite must carry over to the file that replaces this one.
struct FileOwnership {
  mode_t nMode = 0;
  uid_t nUid = 0;
  gid_t nGid = 0;
};

bool ReadAll(int fd, std::size_t nExpected, std::string& strContent) {
  // One byte beyond the expected size tells a file that has grown since; one beyond the limit, a
  // file that is too large.
  strContent.resize(std::min(nExpected, PROFILE_MAX_FILE_BYTES) + 1);
  std::size_t nHave = 0;
  for (;;) {
    if (nHave == strContent.size()) {
      if (nHave > PROFILE_MAX_FILE_BYTES) return false;
      strContent.resize(std::min(nHave + nHave / 2 + 4096, PROFILE_MAX_FILE_BYTES + 1));
    }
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
Load LoadFile(const std::string& strPath, std::string& strContent, FileOwnership& ownership) {
  strContent.clear();
  if (strPath.empty()) return Load::kUnusable;
  const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? Load::kMissing : Load::kUnusable;
  Load result = Load::kUnusable;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uintmax_t>(st.st_size) <= PROFILE_MAX_FILE_BYTES) {
    if (ReadAll(fd, static_cast<std::size_t>(st.st_size), strContent)) {
      ownership = {st.st_mode & 07777, st.st_uid, st.st_gid};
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
  FileOwnership ownership;
  if (LoadFile(ToUtf8(szFileName), strContent, ownership) != Load::kLoaded) return std::nullopt;
  return strContent;
}

// A rewrite replaces the file by a rename, which asks for permission on the directory only; it
// is the file's own permission that says whether its owner lets it be changed. Opening it for
// writing (without truncating: nothing changes) lets the kernel answer for this process, with
// ACLs, read-only mounts and immutable files taken into account. A privileged process passes
// that check for any file, so a file without a single write bit counts as read-only too: someone
// made it so on purpose, and an editor run by root asks before it overwrites one.
bool MayRewrite(const std::string& strPath, const FileOwnership& ownership) {
  if ((ownership.nMode & 0222) == 0) return false;
  const int fd = ::open(strPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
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

// Gives the new file the old one's owner and mode. The owner is kept where the process may set it
// (root for any owner, anyone else for a group of their own); otherwise the file becomes the
// process's. The mode comes last, as a change of owner clears the set-ID bits.
bool TakeOwnership(int fd, const FileOwnership& ownership) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (st.st_uid != ownership.nUid || st.st_gid != ownership.nGid) {
    if (::fchown(fd, ownership.nUid, ownership.nGid) != 0 && st.st_gid != ownership.nGid) {
      static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), ownership.nGid));
    }
  }
  return ::fchmod(fd, ownership.nMode) == 0;
}

// Writes content to a new file beside strPath and renames it over strPath. A new file gets the
// process's usual permissions (0666 less the umask); a replaced one keeps its owner and mode.
bool ReplaceFile(const std::string& strPath, std::string_view content,
                 const std::optional<FileOwnership>& oldOwnership) {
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
  bool bOk = WriteAll(fd, content) && (!oldOwnership || TakeOwnership(fd, *oldOwnership)) &&
             ::fsync(fd) == 0;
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
// old content (empty for a missing file) and returns the new one. A rewrite that changes nothing
// succeeds without touching the file (a delete of what is not there creates no file); one that
// would make the file too large to be read again fails.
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
  FileOwnership ownership;
  const Load load = LoadFile(strPath, strContent, ownership);
  if (load == Load::kUnusable) return 0;
  // A file the process may not write refuses every write, also one that would change nothing.
  if (load == Load::kLoaded && !MayRewrite(strPath, ownership)) return 0;
  const std::string strNew = edit(std::string_view(strContent));
  if (strNew == strContent) return 1;
  if (strNew.size() > PROFILE_MAX_FILE_BYTES) return 0;
  return ReplaceFile(strPath, strNew,
                     load == Load::kLoaded ? std::optional<FileOwnership>(ownership) : std::nullopt)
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

// The content without the given lines (in file order).
std::string WithoutLines(std::string_view content, const std::vector<ProfileLine>& lines) {
  std::string strOut;
  strOut.reserve(content.size());
  std::size_t nCopied = 0;
  for (const ProfileLine& line : lines) {
    strOut.append(content.substr(nCopied, line.nBegin - nCopied));
    nCopied = line.nEnd;
  }
  strOut.append(content.substr(nCopied));
  return strOut;
}

// Every line of the key in the section goes, so that the key then reads as missing even where a
// hand-edited file holds it twice.
std::string DeleteKey(std::string_view content, const wchar_t* szSection, const wchar_t* szKey) {
  const NameMatcher key(szKey);
  std::vector<ProfileLine> dropped;
  ForEachLine(content, NameMatcher(szSection), [&](const ProfileLine& line, bool bInSection) {
    if (bInSection && line.kind == LineKind::kEntry && key.Matches(line.name)) {
      dropped.push_back(line);
    }
    return true;
  });
  return WithoutLines(content, dropped);
}

// The section's headers and entries go; comments and blank lines stay, as in a section write.
std::string DeleteSection(std::string_view content, const wchar_t* szSection) {
  std::vector<ProfileLine> dropped;
  ForEachLine(content, NameMatcher(szSection), [&](const ProfileLine& line, bool bInSection) {
    if (bInSection && (line.kind == LineKind::kSection || line.kind == LineKind::kEntry ||
                       line.kind == LineKind::kOther)) {
      dropped.push_back(line);
    }
    return true;
  });
  return WithoutLines(content, dropped);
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
  if (!szSection || !szKey) return nDefault;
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
  const std::optional<std::string> content = ReadProfile(szFileName);
  if (!szSection || !szKey) {
    ListWriter list(szReturned, nSize);
    if (!content) return list.Result();
    NameList names(list);
    if (!szSection) {
      LineScanner scanner(*content);
      ProfileLine line;
      while (scanner.Next(line)) {
        if (line.kind == LineKind::kSection && !names.Add(line.name)) break;
      }
    } else {
      ForEachLine(*content, NameMatcher(szSection), [&](const ProfileLine& line, bool bInSection) {
        return !bInSection || line.kind != LineKind::kEntry || names.Add(line.name);
      });
    }
    return list.Result();
  }
  if (content) {
    if (const auto value = FindValue(*content, NameMatcher(szSection), NameMatcher(szKey))) {
      return CopyToBuffer(FromUtf8(*value), szReturned, nSize);
    }
  }
  std::wstring_view defaultText = szDefault ? szDefault : L"";
  while (!defaultText.empty() && IsBlank(defaultText.back())) defaultText.remove_suffix(1);
  return CopyToBuffer(defaultText, szReturned, nSize);
}

BOOL WritePrivateProfileString(const wchar_t* szSection, const wchar_t* szKey,
                               const wchar_t* szValue, const wchar_t* szFileName) {
  if (!szSection) return 0;
  // Deletes need no check of the names: one that could not be written matches nothing.
  if (!szKey) {
    return RewriteProfile(
        szFileName, [&](std::string_view content) { return DeleteSection(content, szSection); });
  }
  if (!szValue) {
    return RewriteProfile(
        szFileName, [&](std::string_view content) { return DeleteKey(content, szSection, szKey); });
  }
  if (!IsWritableSection(szSection) || !IsWritableKey(szKey) || HasLineBreak(szValue)) return 0;
  const std::string strLine = ToUtf8(Trim(szKey)) + "=" + EncodeValue(szValue);
  return RewriteProfile(szFileName, [&](std::string_view content) {
    return SetKey(content, szSection, szKey, strLine);
  });
}

UINT GetPrivateProfileSection(const wchar_t* szSection, wchar_t* pReturned, UINT nSize,
                              const wchar_t* szFileName) {
  ListWriter list(pReturned, nSize);
  if (!szSection) return list.Result();
  const std::optional<std::string> content = ReadProfile(szFileName);
  if (!content) return list.Result();
  ForEachLine(*content, NameMatcher(szSection), [&](const ProfileLine& line, bool bInSection) {
    if (!bInSection) return true;
    if (line.kind == LineKind::kEntry) {
      return list.Add(FromUtf8(line.name) + L"=" + FromUtf8(line.value));
    }
    return line.kind != LineKind::kOther || list.Add(FromUtf8(line.value));
  });
  return list.Result();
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
