// Any wide units and any bytes: the UTF-8 form is always valid UTF-8 with one U+FFFD per unit that
// is no character, decoding never yields a unit that is no character, and bytes made well-formed
// are valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Text.h"

namespace {

bool IsScalar(std::uint32_t cp) { return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF); }

// Strict validation, written apart from the encoder on purpose; counts the code points.
bool IsValidUtf8(const std::string& strText, std::size_t& nReplacements) {
  nReplacements = 0;
  for (std::size_t i = 0; i < strText.size();) {
    const auto lead = static_cast<unsigned char>(strText[i]);
    std::size_t nLen = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (nLen == 0 || i + nLen > strText.size()) return false;
    std::uint32_t cp = nLen == 1 ? lead : lead & (0x7F >> nLen);
    for (std::size_t k = 1; k < nLen; ++k) {
      const auto cont = static_cast<unsigned char>(strText[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cont & 0x3F);
    }
    const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[nLen] || !IsScalar(cp)) return false;
    if (cp == 0xFFFD) ++nReplacements;
    i += nLen;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  std::wstring strWide(nSize / sizeof(wchar_t), L'\0');
  std::memcpy(strWide.data(), pData, strWide.size() * sizeof(wchar_t));
  std::size_t nExpected = 0;
  for (const wchar_t ch : strWide) {
    const auto cp = static_cast<std::uint32_t>(ch);
    if (!IsScalar(cp) || cp == 0xFFFD) ++nExpected;
  }
  std::size_t nReplacements = 0;
  if (!IsValidUtf8(platform::ToUtf8(strWide), nReplacements) || nReplacements != nExpected)
    std::abort();

  const std::string_view strBytes(reinterpret_cast<const char*>(pData), nSize);
  const std::wstring strDecoded = platform::FromUtf8(strBytes);
  for (const wchar_t ch : strDecoded)
    if (!IsScalar(static_cast<std::uint32_t>(ch))) std::abort();

  // Bytes made well-formed are valid UTF-8, and the same as decoding and encoding them again.
  std::string strWellFormed;
  platform::AppendWellFormedUtf8(strWellFormed, strBytes);
  if (!IsValidUtf8(strWellFormed, nReplacements) || strWellFormed != platform::ToUtf8(strDecoded))
    std::abort();
  return 0;
}
