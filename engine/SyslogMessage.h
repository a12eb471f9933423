// The syslog message of a record, as RFC 5424 lays it out: the header fields a collector parses,
// no structured data, and the text in UTF-8.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/Types.h"

// Facility codes (RFC 5424, 6.2.1) that a settings file may name.
inline constexpr int SYSLOG_FACILITY_USER = 1;
inline constexpr int SYSLOG_FACILITY_LOCAL0 = 16;

// The facility a name stands for: "user", "local0" to "local7" and the other names of RFC 5424's
// table ("kern", "mail", "daemon", ...), case-insensitive; -1 for anything else.
int ParseSyslogFacility(std::string_view strName);

// The severity a level is sent with: ERROR err (3), WARNING warning (4), NORMAL notice (5), INFO
// info (6), the DEBUG levels debug (7). A level with several bits set takes its most severe one;
// a level without a known bit is sent as notice.
int SyslogSeverity(UINT nLevel);

// The fields that stay the same for every message of one output.
struct SyslogHeader {
  int nFacility = SYSLOG_FACILITY_USER;
  std::string strHostName;  // as the collector sees it: printable ASCII, no blanks, at most 255
  std::string strAppName;   // printable ASCII, no blanks, at most 48
  std::string strProcId;    // the process id in decimal
};

// A header whose fields are made fit for RFC 5424: every byte outside printable ASCII, and every
// blank, becomes '_', each field is cut at its length limit, and an empty field becomes "-".
SyslogHeader MakeSyslogHeader(int nFacility, std::string_view strHostName,
                              std::string_view strAppName, long nProcessId);

// Appends "<PRI>1 TIMESTAMP HOST APP PROCID - - TEXT" to strOut. TIMESTAMP is the local time of ts
// with microseconds and the local offset ("2026-12-14T10:05:03.123456+01:00"). The text is the
// record's, wide, cut before its trailing line end (CR LF, LF or CR) and converted to UTF-8 as far
// as the whole message takes at most nMaxBytes bytes, never inside a character; the rest of the
// text is not looked at. "-" stands for the time when ts cannot be converted.
void AppendSyslogMessage(std::string& strOut, const SyslogHeader& header, UINT nLevel,
                         const timespec& ts, std::wstring_view strText, std::size_t nMaxBytes);
