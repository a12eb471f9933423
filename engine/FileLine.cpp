#include "engine/FileLine.h"

#include <cstdio>
#include <cstring>

#include "engine/LogLevel.h"
#include "platform/WideFormat.h"

CString MakeLogFileName(const CString& strPrefix, const SYSTEMTIME& st) {
  return platform::Format(L"%s_%04u%02u%02u_%02u%02u%02u.log", strPrefix.c_str(), st.wYear,
                          st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

void AppendFileLine(std::string& strOut, const LogRecord& record, std::string_view strNarrow) {
  const SYSTEMTIME& st = record.m_stTime;
  char szHead[64];
  const int nHead = std::snprintf(szHead, sizeof szHead, "%u-%02u-%02u %02u:%02u:%02u.%03u  %-8s",
                                  st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                  st.wMilliseconds, GetLevelName(record.m_nLevel));
  strOut.append(szHead, static_cast<std::size_t>(nHead));
  strOut.append(strNarrow.data(), ::strnlen(strNarrow.data(), strNarrow.size()));
}
