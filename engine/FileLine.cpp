#include "engine/FileLine.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "engine/LogLevel.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"

CString MakeLogFileName(const CString& strPrefix, const SYSTEMTIME& st) {
  return platform::Format(L"%s_%04u%02u%02u_%02u%02u%02u.log", strPrefix.c_str(), st.wYear,
                          st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

void AppendFileLine(std::string& strOut, const LogRecord& record) {
  // Lines come in runs of the same second: its "yyyy-mm-dd hh:mm:ss." is formatted once.
  struct SecondText {
    std::uint64_t nKey = ~std::uint64_t{0};
    char szText[32] = {};
    std::size_t nLength = 0;
  };
  // No destructor, as for every thread_local of the library: see platform/ThreadScratch.h.
  static_assert(std::is_trivially_destructible_v<SecondText>);
  constinit thread_local SecondText second;
  const SYSTEMTIME& st = record.m_stTime;
  const std::uint64_t nKey = (std::uint64_t{st.wYear} << 40) | (std::uint64_t{st.wMonth} << 32) |
                             (std::uint64_t{st.wDay} << 24) | (std::uint64_t{st.wHour} << 16) |
                             (std::uint64_t{st.wMinute} << 8) | st.wSecond;
  if (nKey != second.nKey) {
    const int nLength = std::snprintf(second.szText, sizeof second.szText,
                                      "%u-%02u-%02u %02u:%02u:%02u.", st.wYear, st.wMonth, st.wDay,
                                      st.wHour, st.wMinute, st.wSecond);
    second.nLength = nLength > 0 ? static_cast<std::size_t>(nLength) : 0;
    second.nKey = nKey;
  }
  strOut.append(second.szText, second.nLength);

  const unsigned nMs = st.wMilliseconds % 1000u;
  const char szMs[] = {static_cast<char>('0' + nMs / 100), static_cast<char>('0' + nMs / 10 % 10),
                       static_cast<char>('0' + nMs % 10), ' ', ' '};
  strOut.append(szMs, sizeof szMs);

  const char* szLevel = GetLevelName(record.m_nLevel);
  const std::size_t nLevel = std::strlen(szLevel);
  strOut.append(szLevel, nLevel);
  if (nLevel < 8) strOut.append(8 - nLevel, ' ');

  const std::wstring_view strText = record.m_strLogMsg;
  platform::AppendUtf8(strOut, strText.substr(0, std::wcslen(strText.data())));
}
