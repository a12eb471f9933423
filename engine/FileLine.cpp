#include "engine/FileLine.h"

#include <charconv>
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

namespace {

// A location text as it stands, but for a CR or LF, which would end the file's line in its middle.
void AppendLocationText(std::string& strOut, std::string_view strText) {
  for (std::size_t nBreak; (nBreak = strText.find_first_of("\r\n")) != std::string_view::npos;
       strText.remove_prefix(nBreak + 1)) {
    strOut.append(strText.substr(0, nBreak)).push_back(' ');
  }
  strOut.append(strText);
}

// "(file:line, function)", leaving out what is not known.
void AppendCodeLocation(std::string& strOut, const LogRecord& record) {
  strOut.push_back('(');
  if (!record.m_strCodeFile.empty()) {
    AppendLocationText(strOut, record.m_strCodeFile);
    if (record.m_nCodeLine > 0) {
      char szLine[16];
      szLine[0] = ':';
      const auto result = std::to_chars(szLine + 1, szLine + sizeof szLine, record.m_nCodeLine);
      strOut.append(szLine, result.ptr);
    }
    if (!record.m_strCodeFunc.empty()) strOut.append(", ");
  }
  AppendLocationText(strOut, record.m_strCodeFunc);
  strOut.push_back(')');
}

}  // namespace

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

  std::wstring_view strText = record.m_strLogMsg;
  strText = strText.substr(0, std::wcslen(strText.data()));
  if (record.m_strCodeFile.empty() && record.m_strCodeFunc.empty()) {
    platform::AppendUtf8(strOut, strText);
    return;
  }
  // The location ends the text of the message's last line, before its line end: the line stays
  // one line, and a message of several lines has it once, where the message ends.
  const std::size_t nLineEnd = strText.ends_with(L"\r\n") ? 2 : strText.ends_with(L'\n') ? 1 : 0;
  const std::wstring_view strBody = strText.substr(0, strText.size() - nLineEnd);
  platform::AppendUtf8(strOut, strBody);
  // Apart from the text, but not from the level column or a line start.
  if (!strBody.empty() && !strBody.ends_with(L'\n')) strOut.push_back(' ');
  AppendCodeLocation(strOut, record);
  platform::AppendUtf8(strOut, strText.substr(strBody.size()));
}
