// The log file's name and line formats.
#pragma once

#include <string>

#include "engine/LogRecord.h"

// "<prefix>_<yyyymmdd>_<hhmmss>.log" for a file opened at the local time stTime.
CString MakeLogFileName(const CString& strPrefix, const SYSTEMTIME& stTime);

// Appends the record's file line: "yyyy-mm-dd hh:mm:ss.mmm", two blanks, the level name filled with
// blanks to eight columns, and the UTF-8 form of the text up to its first zero unit. No line end
// of its own: the message brings its own CR LF.
//
// A record with a code location has it after the text of its last line and before the line end
// that ends the text (CR LF, or a lone LF), if any: "text (file.cpp:42, function)\r\n". What is
// not known is left out: "(file.cpp:42)" without a function, "(file.cpp, function)" without a
// line, "(function)" without a file. A line alone says nothing and shows nothing, and neither does
// a record without file and function: its line is the text alone, as ever. A blank parts the
// location from the text, but not from the level column when the text's last line is empty. A CR
// or LF in the location shows as a blank.
void AppendFileLine(std::string& strOut, const LogRecord& record);
