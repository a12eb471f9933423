#include <algorithm>

#include "engine/LogEngine.h"
#include "platform/Text.h"

void MakeNarrowForm(std::string& strOut, std::wstring_view strText) {
  strOut.clear();
  const std::size_t nBytes = platform::AppendUtf8(strOut, strText);
  // Room for every text in a double-byte code page, and for UTF-8 when it needs more.
  strOut.resize(std::max(2 * strText.size(), nBytes) + 10, '\0');
}
