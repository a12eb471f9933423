// Where logs go when nobody names a directory: "Log/" beside the program wherever that can be used,
// otherwise a directory of the program's own in the user's state directory.
#pragma once

#include "platform/Types.h"

// A chosen log directory, or why there is none.
struct LogDirChoice {
  CString strDir;  // ends in the separator: the choice, or when nothing can be used the last tried
  int nError = 0;  // 0 when strDir can be used; otherwise why not, as an errno value
};

// strBesideDir (ending in the separator) when it can be used: it is a directory this process may
// write in, or nothing is there yet and its parent is such a directory, so that opening a log file
// can create it. Otherwise "QuorinLog/<file name of strExecutable>/Log/" in the user's state
// directory (platform/StateHome.h), created with its parents; when that cannot be made either,
// or there is no such directory to name, the choice tells why for the last directory tried.
LogDirChoice ChooseLogDir(const CString& strBesideDir, const CString& strExecutable);

// What GetDefaultLogDir chooses, with the reason when it fails. strDir is empty when there was no
// executable path to start from (a message box has said so); otherwise a choice that does not fit
// nCapacity characters with its terminator fails with ENAMETOOLONG.
LogDirChoice ChooseDefaultLogDir(int nCapacity);
