#include "platform/FileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/Text.h"

namespace platform {

bool MatchesWildcard(std::wstring_view strPattern, std::wstring_view strName) {
  // Greedy match with backtracking to the last star: linear in practice, never exponential.
  std::size_t p = 0, n = 0;
  std::size_t nStar = std::wstring_view::npos, nStarName = 0;
  while (n < strName.size()) {
    if (p < strPattern.size() && (strPattern[p] == L'?' || strPattern[p] == strName[n])) {
      ++p, ++n;
    } else if (p < strPattern.size() && strPattern[p] == L'*') {
      nStar = p++;
      nStarName = n;
    } else if (nStar != std::wstring_view::npos) {
      p = nStar + 1;
      n = ++nStarName;
    } else {
      return false;
    }
  }
  while (p < strPattern.size() && strPattern[p] == L'*') ++p;
  return p == strPattern.size();
}

bool ForEachMatch(const CString& strPattern,
                  const std::function<void(const CString&, const timespec&)>& fnVisit) {
  const std::size_t nSlash = strPattern.rfind(L'/');
  const CString strDir = nSlash == CString::npos ? CString() : strPattern.substr(0, nSlash + 1);
  const std::wstring_view strNamePattern =
      std::wstring_view(strPattern).substr(nSlash == CString::npos ? 0 : nSlash + 1);

  DIR* pDir = ::opendir(strDir.empty() ? "." : ToUtf8(strDir).c_str());
  if (!pDir) return false;
  while (const dirent* pEntry = ::readdir(pDir)) {
    const std::string strName = pEntry->d_name;
    if (strName == "." || strName == "..") continue;
    const CString strWideName = FromUtf8(strName);
    if (!MatchesWildcard(strNamePattern, strWideName)) continue;
    // A name that is not UTF-8 comes back from its wide form as other bytes: its path would name
    // another entry, or none.
    if (ToUtf8(strWideName) != strName) continue;
    struct stat st {};
    // An entry that went away since the listing is passed over. A symbolic link is an entry of its
    // own, with its own time, whatever it points to and whether or not that exists.
    if (::fstatat(::dirfd(pDir), strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    fnVisit(strDir + strWideName, st.st_mtim);
  }
  ::closedir(pDir);
  return true;
}

}  // namespace platform
