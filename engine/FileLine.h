// The log file's name and line formats.
#pragma once

#include <string>

#include "engine/LogRecord.h"

// "<prefix>_<yyyymmdd>_<hhmmss>.log" for a file opened at the local time stTime.
CString MakeLogFileName(const CString& strPrefix, const SYSTEMTIME& stTime);

// Appends the record's file line: "yyyy-mm-dd hh:mm:ss.mmm", two blanks, the level name filled with
// blanks to eight columns, and the UTF-8 form of the text up to its first zero unit. No line end
// of its own: the message brings its own CR LF.
void AppendFileLine(std::string& strOut, const LogRecord& record);
