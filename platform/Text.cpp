/*
 * Converts between wide text and UTF-8, takes in UTF-16 and Latin-1 message text, and trims and
 * replaces in wide text. Decoding from UTF-8 goes through DecodeOne, which accepts or rejects one
 * sequence at a time; its callers turn a rejection into one U+FFFD and step on by a single byte.
 * Encoding goes through PutUtf8, apart from ASCII and already well-formed runs, which are copied
 * directly. The Append functions add behind what out already holds, and the functions returning a
 * string wrap them. No state is kept between calls.
 */
#include "platform/Text.h"

#include <algorithm>
#include <cstdint>


namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsBlank(wchar_t ch) {
  return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n' || ch == L'\v' || ch == L'\f';
}

// The gap from 0xD800 to 0xDFFF is the surrogate range, which UTF-8 may not encode.
bool IsScalarValue(char32_t cp) { return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF); }

// Expects a scalar value, since nothing is checked here; callers substitute kReplacement first.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void PutUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of the well-formed UTF-8 sequence at p and its code point, or 0 when the first byte
// does not start one. At most nAvailable bytes are there; the bytes after the first are read only
// while each still continues the sequence, so a text that ends at a NUL is never read past it.
std::size_t DecodeOne(const unsigned char* p, std::size_t nAvailable, char32_t& cp) {
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < len; ++i) {
    // The bound is tested before p[i] is read. A NUL fails the continuation test, which is what
    // stops the read at the end of a terminated text.
    if (i >= nAvailable || (p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so it yields 0 instead of
  // passing as a second spelling of NUL.
  return (cp >= min && IsScalarValue(cp)) ? len : 0;
}

}  // namespace

CString Trim(std::wstring_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return CString(text.substr(first, last - first));
}

CString Replace(std::wstring_view text, std::wstring_view strFrom, std::wstring_view strTo) {
  CString strResult;
  // An empty strFrom would match at nPos without moving it on, and the loop below would never end.
  if (strFrom.empty()) return CString(text);
  std::size_t nPos = 0;
  // The search resumes behind the match in the source, so inserted text is not searched again:
  // "aaa" with "aa" replaced by "b" gives "ba".
  for (std::size_t nHit; (nHit = text.find(strFrom, nPos)) != std::wstring_view::npos;
       nPos = nHit + strFrom.size()) {
    strResult.append(text.substr(nPos, nHit - nPos)).append(strTo);
  }
  strResult.append(text.substr(nPos));
  return strResult;
}

std::size_t AppendUtf8(std::string& out, std::wstring_view text) {
  return AppendUtf8(out, text, std::string::npos);
}

std::size_t AppendUtf8(std::string& out, std::wstring_view text, std::size_t nMaxBytes) {
  const std::size_t nBefore = out.size();
  // Log text is mostly ASCII: copy the leading run of it directly, as far as it may go.
  const std::size_t nAsciiLimit = std::min(text.size(), nMaxBytes);
  std::size_t nAscii = 0;
  // Grown first so that the loop can write through a plain pointer, then cut back to the bytes
  // really written.
  out.resize(nBefore + nAsciiLimit);
  char* pOut = out.data() + nBefore;
  // The unsigned cast keeps a negative wchar_t from passing as ASCII.
  while (nAscii < nAsciiLimit && static_cast<std::uint32_t>(text[nAscii]) < 0x80) {
    pOut[nAscii] = static_cast<char>(text[nAscii]);
    ++nAscii;
  }
  out.resize(nBefore + nAscii);
  std::size_t nRoom = nMaxBytes - nAscii;
  for (const wchar_t ch : text.substr(nAscii)) {
    auto cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(ch));
    if (!IsScalarValue(cp)) cp = kReplacement;
    const std::size_t nLength = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    // Stops instead of skipping, so the output stays an unbroken start of the text: with 2 bytes
    // of room, U+20AC followed by "a" appends nothing.
    if (nLength > nRoom) break;
    PutUtf8(out, cp);
    nRoom -= nLength;
  }
  return out.size() - nBefore;
}

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf8(out, text);
  return out;
}

namespace {

// Appends the code point at p (one U+FFFD for a byte that starts none, and for a zero byte when
// bNulIsBad) and returns the bytes read.
template <bool bNulIsBad = false>
std::size_t AppendDecoded(CString& out, const unsigned char* p, std::size_t nLeft) {
  char32_t cp;
  const std::size_t len = DecodeOne(p, nLeft, cp);
  // The length is tested first because DecodeOne can return 0 without having set cp.
  const bool bBad = len == 0 || (bNulIsBad && cp == 0);
  out.push_back(static_cast<wchar_t>(bBad ? kReplacement : cp));
  // A rejected byte still counts as one read, so callers' loops advance. E2 82 41 becomes U+FFFD,
  // U+FFFD, "A".
  return len == 0 ? 1 : len;
}

template <bool bNulIsBad>
void AppendAllDecoded(CString& out, std::string_view text) {
  // Enough for the whole text, as each character appended uses up at least one byte.
  out.reserve(out.size() + text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t nLeft = text.size(); nLeft > 0; ) {
    const std::size_t len = AppendDecoded<bNulIsBad>(out, p, nLeft);
    p += len;
    nLeft -= len;
  }
}

}  // namespace

void AppendFromUtf8(CString& out, std::string_view text) { AppendAllDecoded<false>(out, text); }

CString FromUtf8(std::string_view text) {
  CString out;
  AppendFromUtf8(out, text);
  return out;
}

void AppendMessageFromUtf8(CString& out, std::string_view text) {
  AppendAllDecoded<true>(out, text);
}

CString MessageFromUtf8(std::string_view text) {
  CString out;
  AppendMessageFromUtf8(out, text);
  return out;
}

void AppendMessageFromUtf16(CString& out, std::u16string_view text) {
  constexpr wchar_t kReplacement = 0xFFFD;
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      out += static_cast<wchar_t>(0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF)) {
      out += kReplacement;
    } else {
      out += static_cast<wchar_t>(ch);
    }
  }
}

void AppendMessageFromLatin1(CString& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  for (const char ch : text) {
    // Latin-1 codes equal their code points. Going through unsigned char keeps bytes from 0x80 up
    // from being sign-extended where char is signed.
    out += ch == 0 ? wchar_t{0xFFFD} : static_cast<wchar_t>(static_cast<unsigned char>(ch));
  }
}

// The text must not be a view into out, whose storage may move while it grows.
void AppendWellFormedUtf8(std::string& out, std::string_view text) {
  // Exact for well-formed input; each bad byte needs two bytes more, as U+FFFD takes three.
  out.reserve(out.size() + text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  // Runs of well-formed sequences are copied whole; only a bad byte ends one.
  std::size_t nRun = 0;
  std::size_t nAt = 0;
  while (nAt < text.size()) {
    char32_t cp;
    const std::size_t len = DecodeOne(p + nAt, text.size() - nAt, cp);
    if (len != 0) {
      nAt += len;
      continue;
    }
    out.append(text.substr(nRun, nAt - nRun));
    PutUtf8(out, kReplacement);
    // Both the position and the next run start just behind the bad byte, which is therefore never
    // copied.
    nRun = ++nAt;
  }
  out.append(text.substr(nRun));
}

std::size_t AppendFromUtf8(CString& out, const char* szText, std::size_t nMaxChars) {
  const auto* p = reinterpret_cast<const unsigned char*>(szText);
  std::size_t nChars = 0;
  for (; nChars < nMaxChars && *p != 0; ++nChars) {
    // The length is unknown here, so SIZE_MAX switches off DecodeOne's bound and the terminating
    // NUL takes its place.
    p += AppendDecoded(out, p, SIZE_MAX);
  }
  return nChars;
}

}  // namespace platform
