// A search of one directory by a wildcard pattern: "*" stands for any run of characters and "?"
// for one; every other character stands for itself, case and all.
#pragma once

#include <ctime>
#include <functional>

#include "platform/Types.h"

namespace platform {

bool MatchesWildcard(std::wstring_view strPattern, std::wstring_view strName);

// Calls fnVisit for every entry of the pattern's directory (the part up to its last separator; the
// current directory when there is none) whose name matches the rest, directories included, in the
// order the directory lists them. The path is the pattern's directory followed by the name; names
// that are not valid UTF-8 are passed over, since their wide path would not name them. The time is
// the entry's own: a symbolic link's, not its target's. False when the directory cannot be read.
bool ForEachMatch(const CString& strPattern,
                  const std::function<void(const CString& strPath, const timespec& lastWrite)>& fnVisit);

}  // namespace platform
