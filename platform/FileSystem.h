// Directories, module paths and existence tests, on wide path texts (UTF-8 on the file system).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/Types.h"

namespace platform {

enum class CreateDirResult { kCreated, kAlreadyExists, kParentMissing, kFailed };

// Creates the last component of strDir only (mode 0755). kFailed leaves errno telling why.
CreateDirResult CreateDirectory(const CString& strDir);

// 0 when strDir is a directory (or a link to one) in which this process, with its effective IDs,
// may create files; otherwise why not, as an errno value: ENOENT when nothing is at the name,
// ENOTDIR when a file is, EEXIST when a dangling link is (a directory could not be made there).
// A directory that another process creates while this one looks counts as there.
int CheckWritableDirectory(const CString& strDir);

// Creates strDir and each missing level above it with mode nMode; levels that exist are left as
// they are. 0 when strDir then is a directory as CheckWritableDirectory wants it; otherwise the
// errno of the first level that could not be made, or of that check.
int CreateDirectories(const CString& strDir, mode_t nMode);

// The full path of a loaded module: null names the host executable; otherwise a handle from
// dlopen. Empty when it cannot be had.
std::optional<CString> GetModuleFileName(HINSTANCE hModule);

enum class ModulePathResult { kFound, kTooLong, kUnavailable };

// As GetModuleFileName, and tells why there is no path: kTooLong when the module has one but it is
// longer than the system renders (PATH_MAX and beyond), kUnavailable when it cannot be had at all.
// strPath is set only for kFound.
ModulePathResult GetModuleFileName(HINSTANCE hModule, CString& strPath);

bool PathExists(const CString& strPath);

// strPath made absolute against the current directory, with empty and "." components dropped; a
// trailing separator stays. ".." stays too: dropping it with the component before would name
// another directory whenever that component is a symbolic link. A relative path stays relative
// when the current directory cannot be had.
CString AbsolutePath(const CString& strPath);

// Deletes a file unless a log engine holds it: the deletion takes the holder's lock without
// waiting first, and a held file stays. False when the file was not deleted (held, missing, a
// directory, no right to).
bool DeleteUnheldFile(const CString& strPath);

// As DeleteUnheldFile, except that a symbolic link (dangling or not) is deleted as a link: the
// link goes and what it points to stays untouched.
bool DeleteUnheldFileOrLink(const CString& strPath);

std::string ToFileSystemPath(const CString& strPath);

}  // namespace platform
