#include "engine/SyslogMessage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "engine/LogLevel.h"
#include "platform/Text.h"

namespace {

// RFC 5424, 6.2.1, in code order.
constexpr std::array<std::string_view, 24> kFacilityNames = {
    "kern",     "user",     "mail",   "daemon", "auth",   "syslog", "lpr",    "news",
    "uucp",     "cron",     "authpriv", "ftp",  "ntp",    "audit",  "alert",  "clock",
    "local0",   "local1",   "local2", "local3", "local4", "local5", "local6", "local7"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Printable US-ASCII without the blank (RFC 5424's PRINTUSASCII), cut at nLimit; "-" when empty.
std::string HeaderField(std::string_view strValue, std::size_t nLimit) {
  std::string strField(strValue.substr(0, nLimit));
  for (char& c : strField) {
    if (c < 33 || c > 126) c = '_';
  }
  return strField.empty() ? std::string("-") : strField;
}

// The local time of a second is worked out once per thread and second: localtime_r is costly next
// to the rest of a message. A change of time zone shows from the next second on.
void AppendTimeStamp(std::string& strOut, const timespec& ts) {
  thread_local time_t cachedSecond = -1;
  thread_local char szSecond[80];  // "2026-12-14T10:05:03"
  thread_local char szOffset[16];  // "+01:00"
  thread_local bool bValid = false;
  if (ts.tv_sec != cachedSecond) {
    std::tm tm{};
    bValid = localtime_r(&ts.tv_sec, &tm) != nullptr;
    cachedSecond = ts.tv_sec;
    if (bValid) {
      const long nOffsetMinutes = tm.tm_gmtoff / 60;
      const long nAbsOffset = nOffsetMinutes < 0 ? -nOffsetMinutes : nOffsetMinutes;
      // RFC 3339 has no leap second 60 that every collector takes: shown as :59, as the file does.
      std::snprintf(szSecond, sizeof szSecond, "%04d-%02d-%02dT%02d:%02d:%02d",
                    tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec > 59 ? 59 : tm.tm_sec);
      std::snprintf(szOffset, sizeof szOffset, "%c%02ld:%02ld", nOffsetMinutes < 0 ? '-' : '+',
                    nAbsOffset / 60 % 100, nAbsOffset % 60);
    }
  }
  if (!bValid) {
    strOut += '-';
    return;
  }
  strOut += szSecond;
  char szMicro[8] = {'.'};
  long nMicro = ts.tv_nsec / 1000;
  for (int i = 6; i >= 1; --i, nMicro /= 10) szMicro[i] = static_cast<char>('0' + nMicro % 10);
  strOut.append(szMicro, 7);
  strOut += szOffset;
}

}  // namespace

int ParseSyslogFacility(std::string_view strName) {
  for (std::size_t i = 0; i < kFacilityNames.size(); ++i) {
    if (EqualsIgnoringCase(strName, kFacilityNames[i])) return static_cast<int>(i);
  }
  return -1;
}

int SyslogSeverity(UINT nLevel) {
  if (nLevel & LOGLEVEL_ERROR) return 3;
  if (nLevel & LOGLEVEL_WARNING) return 4;
  if (nLevel & LOGLEVEL_NORMAL) return 5;
  if (nLevel & LOGLEVEL_INFO) return 6;
  if (nLevel & (LOGLEVEL_DEBUG | LOGLEVEL_DEBUG2 | LOGLEVEL_DEBUG3 | LOGLEVEL_DEBUGF)) return 7;
  return 5;
}

SyslogHeader MakeSyslogHeader(int nFacility, std::string_view strHostName,
                              std::string_view strAppName, long nProcessId) {
  SyslogHeader header;
  header.nFacility = nFacility;
  header.strHostName = HeaderField(strHostName, 255);
  header.strAppName = HeaderField(strAppName, 48);
  header.strProcId = std::to_string(nProcessId);
  return header;
}

void AppendSyslogMessage(std::string& strOut, const SyslogHeader& header, UINT nLevel,
                         const timespec& ts, std::wstring_view strText, std::size_t nMaxBytes) {
  const std::size_t nStart = strOut.size();
  char szPri[16];
  const int nPri = header.nFacility * 8 + SyslogSeverity(nLevel);
  const int nPriLength = std::snprintf(szPri, sizeof szPri, "<%d>1 ", nPri);
  strOut.append(szPri, std::size_t(nPriLength));
  AppendTimeStamp(strOut, ts);
  strOut += ' ';
  strOut += header.strHostName;
  strOut += ' ';
  strOut += header.strAppName;
  strOut += ' ';
  strOut += header.strProcId;
  strOut += " - - ";

  // One line end at the end of the text is the record's, not the message's.
  if (strText.ends_with(L"\r\n")) {
    strText.remove_suffix(2);
  } else if (strText.ends_with(L'\n') || strText.ends_with(L'\r')) {
    strText.remove_suffix(1);
  }
  // Only what fits is converted: a text of any length costs no more than the message.
  const std::size_t nHeader = strOut.size() - nStart;
  platform::AppendUtf8(strOut, strText, nMaxBytes > nHeader ? nMaxBytes - nHeader : 0);
}
