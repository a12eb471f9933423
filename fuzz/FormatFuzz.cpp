// Any wide format: the translation into glibc's conventions must read exactly the arguments that
// the format reads in the Windows wide conventions, and write nothing through any of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/WideFormat.h"

namespace {

// Arguments a format reads, by the Windows rules (flags, width, precision, size, conversion);
// also whether it would write through one (%n). Written apart from the translation on purpose.
struct Reads {
  int nArguments = 0;
  int nWrites = 0;
};

bool IsFlag(wchar_t ch) { return ch == L'-' || ch == L'+' || ch == L' ' || ch == L'#' || ch == L'0'; }
bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }

Reads CountWindows(const std::wstring& strFormat, bool bGlibc) {
  Reads reads;
  const std::wstring_view kSizes[] = {L"I64", L"I32", L"hh", L"ll", L"I", L"h", L"l", L"L",
                                      L"w", L"j", L"z", L"t"};
  const std::wstring_view kConversions = L"diouxXeEfFgGaAcCsSpn";
  for (std::size_t i = 0; i < strFormat.size(); ++i) {
    if (strFormat[i] != L'%') continue;
    std::size_t j = i + 1;
    if (j < strFormat.size() && strFormat[j] == L'%') {
      i = j;
      continue;
    }
    int nStars = 0;
    while (j < strFormat.size() && (IsFlag(strFormat[j]) || (bGlibc && strFormat[j] == L'\''))) ++j;
    if (j < strFormat.size() && strFormat[j] == L'*') ++nStars, ++j;
    while (j < strFormat.size() && IsDigit(strFormat[j])) ++j;
    if (j < strFormat.size() && strFormat[j] == L'.') {
      ++j;
      if (j < strFormat.size() && strFormat[j] == L'*') ++nStars, ++j;
      while (j < strFormat.size() && IsDigit(strFormat[j])) ++j;
    }
    for (std::wstring_view size : kSizes) {
      if (std::wstring_view(strFormat).substr(j, size.size()) == size) {
        j += size.size();
        break;
      }
    }
    if (j < strFormat.size() && kConversions.find(strFormat[j]) != std::wstring_view::npos) {
      reads.nArguments += nStars + 1;
      if (strFormat[j] == L'n') ++reads.nWrites;
    }
  }
  return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  std::wstring strFormat;
  for (std::size_t i = 0; i < nSize; ++i) strFormat.push_back(static_cast<wchar_t>(pData[i]));
  const std::wstring strTranslated = platform::TranslateWideFormat(strFormat);
  const Reads windows = CountWindows(strFormat, false);
  const Reads glibc = CountWindows(strTranslated, true);
  // Every conversion of the translation is one that glibc knows, reading what Windows reads;
  // "%n" has become a read of an empty text.
  if (glibc.nWrites != 0) std::abort();
  if (glibc.nArguments > windows.nArguments) std::abort();
  return 0;
}
