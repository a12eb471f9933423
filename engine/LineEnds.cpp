#include "engine/LineEnds.h"

namespace {

bool EveryLineFeedHasItsCarriageReturn(std::wstring_view strText, std::size_t nLineFeed) {
  for (; nLineFeed != std::wstring_view::npos; nLineFeed = strText.find(L'\n', nLineFeed + 1)) {
    if (nLineFeed == 0 || strText[nLineFeed - 1] != L'\r') return false;
  }
  return true;
}

}  // namespace

void NormalizeLineEndsInto(CString& strOut, std::wstring_view strText) {
  std::size_t nLineFeed = strText.find(L'\n');
  // Most texts have no line end, or CR LF ones already.
  if (EveryLineFeedHasItsCarriageReturn(strText, nLineFeed)) {
    strOut.assign(strText);
    return;
  }
  strOut.clear();
  std::size_t nPos = 0;
  do {
    // A CR LF pair is kept; a lone LF gets its CR.
    const bool bHasCr = nLineFeed > nPos && strText[nLineFeed - 1] == L'\r';
    strOut.append(strText.substr(nPos, nLineFeed - nPos - (bHasCr ? 1 : 0))).append(L"\r\n");
    nPos = nLineFeed + 1;
  } while ((nLineFeed = strText.find(L'\n', nPos)) != std::wstring_view::npos);
  strOut.append(strText.substr(nPos));
}

CString NormalizeLineEnds(CString strText) {
  CString strResult;
  NormalizeLineEndsInto(strResult, strText);
  return strResult;
}
