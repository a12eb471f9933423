#include "platform/WideFormat.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <limits>
#include <locale.h>
#include <type_traits>

#include "platform/Text.h"
#include "platform/ThreadScratch.h"
#include "platform/UnloadCheck.h"

namespace platform {
namespace {

constexpr std::wstring_view kFlags = L"-+ #0";

// Length modifiers in the Windows convention, longest first so that "I64" wins over "I".
enum class Size { kNone, kHH, kH, kL, kLL, kLongDouble, kI64, kI32, kI, kW, kJ, kZ, kT };

struct SizeToken {
  std::wstring_view text;
  Size size;
};

constexpr SizeToken kSizes[] = {
    {L"I64", Size::kI64}, {L"I32", Size::kI32}, {L"hh", Size::kHH}, {L"ll", Size::kLL},
    {L"I", Size::kI},     {L"h", Size::kH},     {L"l", Size::kL},   {L"L", Size::kLongDouble},
    {L"w", Size::kW},     {L"j", Size::kJ},     {L"z", Size::kZ},   {L"t", Size::kT},
};

// glibc's length modifier for an integer conversion, or null when the size is not one.
const wchar_t* IntegerSize(Size size) {
  switch (size) {
    case Size::kNone: case Size::kI32: return L"";
    case Size::kHH: case Size::kH: return L"h";  // the Windows runtime reads hh as h
    case Size::kL: return L"l";
    case Size::kLL: case Size::kI64: return L"ll";
    case Size::kI: case Size::kZ: return L"z";
    case Size::kJ: return L"j";
    case Size::kT: return L"t";
    default: return nullptr;
  }
}

// Appends the glibc form of the conversion whose flags, width and precision are in strHead and whose
// size and conversion letter follow; false when the combination has no meaning.
bool AppendConversion(std::wstring& out, std::wstring_view strHead, Size size, wchar_t chConv) {
  const bool bWide = size == Size::kL || size == Size::kW;
  const bool bNarrow = size == Size::kH;
  switch (chConv) {
    case L'd': case L'i': case L'o': case L'u': case L'x': case L'X': {
      const wchar_t* szSize = IntegerSize(size);
      if (!szSize) return false;
      out.append(strHead).append(szSize).push_back(chConv);
      return true;
    }
    case L'e': case L'E': case L'f': case L'F': case L'g': case L'G': case L'a': case L'A':
      if (size != Size::kNone && size != Size::kL && size != Size::kLongDouble) return false;
      out.append(strHead).append(size == Size::kLongDouble ? L"L" : L"").push_back(chConv);
      return true;
    case L'p':
      if (size != Size::kNone) return false;
      out.append(strHead).push_back(L'p');
      return true;
    case L's': case L'c': case L'S': case L'C': {
      if (size != Size::kNone && !bWide && !bNarrow) return false;
      // Lower case is wide by default and upper case narrow; h and l/w force the width.
      const bool bUpper = chConv == L'S' || chConv == L'C';
      const bool bWideArg = bWide || (!bNarrow && !bUpper);
      out.append(strHead).append(bWideArg ? L"l" : L"").push_back(
          (chConv == L's' || chConv == L'S') ? L's' : L'c');
      return true;
    }
    case L'n':
      // Consume the pointer as an empty text: nothing is ever written through an argument.
      out.append(L"%.0ls");
      return true;
    default:
      return false;
  }
}

// Writes the glibc form of strFormat into out, reusing its storage.
void TranslateInto(std::wstring& out, std::wstring_view strFormat) {
  out.clear();
  out.reserve(strFormat.size() + 8);
  std::size_t i = 0;
  while (i < strFormat.size()) {
    const std::size_t nPercent = strFormat.find(L'%', i);
    if (nPercent == std::wstring_view::npos) {
      out.append(strFormat.substr(i));
      break;
    }
    out.append(strFormat.substr(i, nPercent - i));
    std::size_t j = nPercent + 1;
    if (j < strFormat.size() && strFormat[j] == L'%') {
      out.append(L"%%");
      i = j + 1;
      continue;
    }
    while (j < strFormat.size() && kFlags.find(strFormat[j]) != std::wstring_view::npos) ++j;
    const auto skipWidth = [&] {
      if (j < strFormat.size() && strFormat[j] == L'*') {
        ++j;
      } else {
        while (j < strFormat.size() && strFormat[j] >= L'0' && strFormat[j] <= L'9') ++j;
      }
    };
    skipWidth();
    if (j < strFormat.size() && strFormat[j] == L'.') {
      ++j;
      skipWidth();
    }
    const std::wstring_view strHead = strFormat.substr(nPercent, j - nPercent);
    Size size = Size::kNone;
    for (const SizeToken& token : kSizes) {
      if (strFormat.substr(j, token.text.size()) == token.text) {
        size = token.size;
        j += token.text.size();
        break;
      }
    }
    if (j < strFormat.size() && AppendConversion(out, strHead, size, strFormat[j])) {
      i = j + 1;
    } else if (j < strFormat.size()) {
      // Not a conversion, read as the Windows runtime reads it: the percent sign goes with the
      // flags, width, precision and size after it, and the character that ends them shows.
      if (strFormat[j] == L'%') {
        out.append(L"%%");
      } else {
        out.push_back(strFormat[j]);
      }
      i = j + 1;
    } else {
      i = j;  // the format ends inside the conversion: nothing of it shows
    }
  }
}

// The "C" locale that numbers are printed under, made on first use and shared by every thread;
// freed by ReleaseFormatLocale. Plain atomics, so that nothing of it is destroyed with the statics.
std::atomic<locale_t> g_numberLocale{static_cast<locale_t>(0)};
std::atomic<bool> g_bNoNumberLocale{false};  // it could not be made: not asked again

// Null when the locale cannot be made.
locale_t NumberLocale() {
  if (const locale_t locale = g_numberLocale.load(std::memory_order_acquire)) return locale;
  if (g_bNoNumberLocale.load(std::memory_order_relaxed)) return static_cast<locale_t>(0);
  ArmUnloadCheck();
  const locale_t made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (!made) {
    g_bNoNumberLocale.store(true, std::memory_order_relaxed);
    return made;
  }
  locale_t expected = static_cast<locale_t>(0);
  if (g_numberLocale.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  freelocale(made);  // another thread made one first
  return expected;
}

// Switches the thread to the number locale on its first number, and back when it goes.
class NumberLocaleScope {
 public:
  NumberLocaleScope() = default;
  NumberLocaleScope(const NumberLocaleScope&) = delete;
  NumberLocaleScope& operator=(const NumberLocaleScope&) = delete;
  ~NumberLocaleScope() {
    if (m_previous) uselocale(m_previous);
  }

  void Enter() {
    if (m_bEntered) return;
    m_bEntered = true;
    if (const locale_t locale = NumberLocale()) m_previous = uselocale(locale);
  }

 private:
  bool m_bEntered = false;
  locale_t m_previous = static_cast<locale_t>(0);
};

// Whether every conversion of the format is a plain %d, %i, %u, %x or %s (optionally with l), or
// %%: no flags, width, precision or other sizes.
bool IsPlainFormat(const wchar_t* szFormat) {
  for (const wchar_t* p = std::wcschr(szFormat, L'%'); p; p = std::wcschr(p, L'%')) {
    ++p;
    if (*p == L'%') {
      ++p;
      continue;
    }
    if (*p == L'l') ++p;
    if (*p == L'\0' || std::wcschr(L"diuxs", *p) == nullptr) return false;
    ++p;
  }
  return true;
}

template <typename Int>
void AppendInteger(CString& strOut, Int nValue, int nBase) {
  char szDigits[24];
  const auto result = std::to_chars(szDigits, szDigits + sizeof szDigits, nValue, nBase);
  // Digit by digit: an iterator-range append would build a temporary string.
  for (const char* p = szDigits; p != result.ptr; ++p) strOut.push_back(static_cast<wchar_t>(*p));
}

// The plain formats, by hand: printf costs more than the rest of a log call together. False, with
// no argument read, when the format is not plain; throws only what growing strOut throws.
bool FormatPlain(CString& strOut, const wchar_t* szFormat, va_list args) {
  if (!IsPlainFormat(szFormat)) return false;
  va_list argsCopy;
  va_copy(argsCopy, args);
  strOut.clear();
  const wchar_t* p = szFormat;
  try {
    for (const wchar_t* pPercent; (pPercent = std::wcschr(p, L'%')) != nullptr; ) {
      strOut.append(p, static_cast<std::size_t>(pPercent - p));
      p = pPercent + 1;
      const bool bLong = *p == L'l';
      if (bLong) ++p;
      switch (*p++) {
        case L'%':
          strOut.push_back(L'%');
          break;
        case L's': {
          const wchar_t* szText = va_arg(argsCopy, const wchar_t*);
          strOut.append(szText ? szText : L"(null)");
          break;
        }
        case L'd': case L'i':
          AppendInteger(strOut, bLong ? va_arg(argsCopy, long) : long{va_arg(argsCopy, int)}, 10);
          break;
        case L'u': case L'x': {
          const unsigned long nValue =
              bLong ? va_arg(argsCopy, unsigned long)
                    : static_cast<unsigned long>(va_arg(argsCopy, unsigned));
          AppendInteger(strOut, nValue, p[-1] == L'u' ? 10 : 16);
          break;
        }
      }
    }
    strOut.append(p);
  } catch (...) {
    va_end(argsCopy);
    throw;
  }
  va_end(argsCopy);
  return true;
}

// One conversion of a translated (glibc) format: its flags, width, precision, size and letter.
struct Conversion {
  bool bLeft = false;
  bool bPlus = false;
  bool bSpace = false;
  bool bAlternate = false;
  bool bZero = false;
  bool bWidthArgument = false;      // '*'
  std::size_t nWidth = 0;
  bool bPrecision = false;
  bool bPrecisionArgument = false;  // ".*"
  std::size_t nPrecision = 0;
  std::wstring_view strSize;        // "", "hh", "h", "l", "ll", "L", "z", "j" or "t"
  wchar_t chLetter = L'\0';
};

// Widths and precisions saturate here, past any length that a message may have.
constexpr std::size_t kSaturated = kMaxFormattedUnits + 1;

std::size_t ReadCount(const wchar_t*& p) {
  std::size_t n = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    n = std::min(n * 10 + static_cast<std::size_t>(*p - L'0'), kSaturated);
  }
  return n;
}

// Reads the conversion that starts after a percent sign; returns where the format goes on.
const wchar_t* ReadConversion(const wchar_t* p, Conversion& conv) {
  for (;; ++p) {
    if (*p == L'-') {
      conv.bLeft = true;
    } else if (*p == L'+') {
      conv.bPlus = true;
    } else if (*p == L' ') {
      conv.bSpace = true;
    } else if (*p == L'#') {
      conv.bAlternate = true;
    } else if (*p == L'0') {
      conv.bZero = true;
    } else {
      break;
    }
  }
  if (*p == L'*') {
    conv.bWidthArgument = true;
    ++p;
  } else {
    conv.nWidth = ReadCount(p);
  }
  if (*p == L'.') {
    conv.bPrecision = true;
    ++p;
    if (*p == L'*') {
      conv.bPrecisionArgument = true;
      ++p;
    } else {
      conv.nPrecision = ReadCount(p);
    }
  }
  const wchar_t* pSize = p;
  if (*p == L'h' || *p == L'l') {
    p += p[1] == *p ? 2 : 1;
  } else if (*p == L'L' || *p == L'z' || *p == L'j' || *p == L't') {
    ++p;
  }
  conv.strSize = std::wstring_view(pSize, static_cast<std::size_t>(p - pSize));
  conv.chLetter = *p;
  return *p ? p + 1 : p;
}

// Whether nUnits more keep the message within its limit.
bool Fits(const CString& strOut, std::size_t nUnits) {
  return nUnits <= kMaxFormattedUnits - std::min(strOut.size(), kMaxFormattedUnits);
}

// Pads the text of nLength characters that starts at nStart to the width.
void Pad(CString& strOut, std::size_t nStart, std::size_t nLength, const Conversion& conv) {
  if (conv.nWidth <= nLength) return;
  if (conv.bLeft) {
    strOut.append(conv.nWidth - nLength, L' ');
  } else {
    strOut.insert(nStart, conv.nWidth - nLength, L' ');
  }
}

bool PutWideText(CString& strOut, const wchar_t* szText, const Conversion& conv) {
  // As on Windows a null text shows as "(null)", cut like any other text by the precision.
  if (!szText) szText = L"(null)";
  const std::size_t nLength =
      conv.bPrecision ? ::wcsnlen(szText, conv.nPrecision) : std::wcslen(szText);
  if (!Fits(strOut, std::max(conv.nWidth, nLength))) return false;
  const std::size_t nStart = strOut.size();
  strOut.append(szText, nLength);
  Pad(strOut, nStart, nLength, conv);
  return true;
}

bool PutNarrowText(CString& strOut, const char* szText, const Conversion& conv) {
  if (!szText) szText = "(null)";
  const std::size_t nStart = strOut.size();
  // The precision counts characters as they show, and no byte past them is read.
  const std::size_t nLength =
      AppendFromUtf8(strOut, szText, conv.bPrecision ? conv.nPrecision : SIZE_MAX);
  if (!Fits(strOut, conv.nWidth > nLength ? conv.nWidth - nLength : 0) ||
      strOut.size() > kMaxFormattedUnits) {
    strOut.resize(nStart);
    return false;
  }
  Pad(strOut, nStart, nLength, conv);
  return true;
}

bool PutCharacter(CString& strOut, wchar_t ch, const Conversion& conv) {
  if (!Fits(strOut, std::max<std::size_t>(conv.nWidth, 1))) return false;
  const std::size_t nStart = strOut.size();
  strOut.push_back(ch);
  Pad(strOut, nStart, 1, conv);
  return true;
}

// How many digits %f may print before the point for the value.
template <typename Real>
std::size_t IntegerDigits(Real value) {
  if (std::fabs(value) < Real{1e16}) return 17;
  return std::numeric_limits<Real>::max_exponent10 + 2;  // also for infinities and NaN
}

// Prints one number with swprintf onto strOut. nContent bounds what the number takes without the
// width's padding, so that swprintf has room enough at its first try: should it fail all the same,
// the failure is not one of room, and trying again with more would not help.
template <typename Value>
bool PutNumber(CString& strOut, const Conversion& conv, std::size_t nContent, Value value,
               NumberLocaleScope& locale) {
  const std::size_t nRoom = std::max(conv.nWidth, nContent);
  if (!Fits(strOut, nRoom)) return false;
  wchar_t szSpec[16];
  wchar_t* p = szSpec;
  *p++ = L'%';
  if (conv.bLeft) *p++ = L'-';
  if (conv.bPlus) *p++ = L'+';
  if (conv.bSpace) *p++ = L' ';
  if (conv.bAlternate) *p++ = L'#';
  if (conv.bZero) *p++ = L'0';
  *p++ = L'*';
  *p++ = L'.';
  *p++ = L'*';
  for (const wchar_t ch : conv.strSize) *p++ = ch;
  *p++ = conv.chLetter;
  *p = L'\0';

  locale.Enter();
  const std::size_t nStart = strOut.size();
  strOut.resize(nStart + nRoom + 1);
  // A negative precision is the same as none.
  const int nWritten = std::swprintf(strOut.data() + nStart, nRoom + 1, szSpec,
                                     static_cast<int>(conv.nWidth),
                                     conv.bPrecision ? static_cast<int>(conv.nPrecision) : -1,
                                     value);
  strOut.resize(nStart + static_cast<std::size_t>(std::max(nWritten, 0)));
  return nWritten >= 0;
}

// Prints an integer by hand, by the C rules that the Windows runtime and glibc both follow: printf
// costs more than the rest of a log call, and integers are most of what messages hold.
bool PutIntegerDigits(CString& strOut, const Conversion& conv, unsigned long long nMagnitude,
                      bool bNegative) {
  const wchar_t chLetter = conv.chLetter;
  const unsigned nBase = chLetter == L'o' ? 8 : (chLetter == L'x' || chLetter == L'X') ? 16 : 10;
  const wchar_t* szDigits = chLetter == L'X' ? L"0123456789ABCDEF" : L"0123456789abcdef";
  const bool bZeroValue = nMagnitude == 0;
  wchar_t szReversed[24];
  std::size_t nDigits = 0;
  // A precision of zero prints no digit for zero.
  if (!bZeroValue || !conv.bPrecision || conv.nPrecision != 0) {
    do {
      szReversed[nDigits++] = szDigits[nMagnitude % nBase];
      nMagnitude /= nBase;
    } while (nMagnitude != 0);
  }
  std::size_t nZeros =
      conv.bPrecision && conv.nPrecision > nDigits ? conv.nPrecision - nDigits : 0;
  // The alternate octal form starts with a zero, added only when the digits have none.
  if (conv.bAlternate && nBase == 8 && nZeros == 0 && (nDigits == 0 || !bZeroValue)) nZeros = 1;
  wchar_t szPrefix[2];
  std::size_t nPrefix = 0;
  if (chLetter == L'd' || chLetter == L'i') {
    if (bNegative) {
      szPrefix[nPrefix++] = L'-';
    } else if (conv.bPlus) {
      szPrefix[nPrefix++] = L'+';
    } else if (conv.bSpace) {
      szPrefix[nPrefix++] = L' ';
    }
  } else if (conv.bAlternate && nBase == 16 && !bZeroValue) {
    szPrefix[nPrefix++] = L'0';
    szPrefix[nPrefix++] = chLetter;
  }
  std::size_t nLength = nPrefix + nZeros + nDigits;
  // The '0' flag pads with zeros after the sign, unless the text goes left or a precision is set.
  if (conv.bZero && !conv.bLeft && !conv.bPrecision && conv.nWidth > nLength) {
    nZeros += conv.nWidth - nLength;
    nLength = conv.nWidth;
  }
  if (!Fits(strOut, std::max(conv.nWidth, nLength))) return false;
  const std::size_t nStart = strOut.size();
  strOut.append(szPrefix, nPrefix).append(nZeros, L'0');
  while (nDigits != 0) strOut.push_back(szReversed[--nDigits]);
  Pad(strOut, nStart, nLength, conv);
  return true;
}

template <typename Signed, typename Unsigned>
bool PutInteger(CString& strOut, const Conversion& conv, va_list* pArgs) {
  // h takes the value as a short; hh reads as h, as on Windows.
  const bool bShort = conv.strSize == L"h" || conv.strSize == L"hh";
  if (conv.chLetter == L'd' || conv.chLetter == L'i') {
    Signed nValue = va_arg(*pArgs, Signed);
    if (bShort) nValue = static_cast<short>(nValue);
    const auto nMagnitude = static_cast<unsigned long long>(nValue);
    return PutIntegerDigits(strOut, conv, nValue < 0 ? 0 - nMagnitude : nMagnitude, nValue < 0);
  }
  Unsigned nValue = va_arg(*pArgs, Unsigned);
  if (bShort) nValue = static_cast<unsigned short>(nValue);
  return PutIntegerDigits(strOut, conv, nValue, false);
}

template <typename Real>
bool PutReal(CString& strOut, const Conversion& conv, Real value, NumberLocaleScope& locale) {
  const bool bFixed = conv.chLetter == L'f' || conv.chLetter == L'F';
  // Beyond the digits: sign, point, exponent; without a precision at most the 16 hex digits of %a.
  const std::size_t nContent =
      (bFixed ? IntegerDigits(value) : 0) + (conv.bPrecision ? conv.nPrecision : 32) + 16;
  return PutNumber(strOut, conv, nContent, value, locale);
}

// Reads the arguments of one conversion and appends what it shows. False when it shows nothing,
// because the message would grow too long or printing failed; its arguments are read all the same.
bool PutConversion(CString& strOut, Conversion conv, va_list* pArgs, NumberLocaleScope& locale) {
  if (conv.bWidthArgument) {
    const long long nWidth = va_arg(*pArgs, int);
    // A negative width is a width and the '-' flag.
    if (nWidth < 0) conv.bLeft = true;
    conv.nWidth = std::min(static_cast<std::size_t>(std::llabs(nWidth)), kSaturated);
  }
  if (conv.bPrecisionArgument) {
    const int nPrecision = va_arg(*pArgs, int);
    // A negative precision is none.
    conv.bPrecision = nPrecision >= 0;
    conv.nPrecision = conv.bPrecision ? std::min(static_cast<std::size_t>(nPrecision), kSaturated)
                                      : 0;
  }
  const std::wstring_view size = conv.strSize;
  switch (conv.chLetter) {
    case L's':
      if (size == L"l") return PutWideText(strOut, va_arg(*pArgs, const wchar_t*), conv);
      return PutNarrowText(strOut, va_arg(*pArgs, const char*), conv);
    case L'c': {
      const int nValue = va_arg(*pArgs, int);
      if (size == L"l") return PutCharacter(strOut, static_cast<wchar_t>(nValue), conv);
      // A single byte of UTF-8 is a character only when it is ASCII.
      const auto byte = static_cast<unsigned char>(nValue);
      return PutCharacter(strOut, byte < 0x80 ? static_cast<wchar_t>(byte) : L'\uFFFD', conv);
    }
    case L'd': case L'i': case L'o': case L'u': case L'x': case L'X':
      if (size == L"l") return PutInteger<long, unsigned long>(strOut, conv, pArgs);
      if (size == L"ll") {
        return PutInteger<long long, unsigned long long>(strOut, conv, pArgs);
      }
      if (size == L"z") {
        return PutInteger<std::make_signed_t<std::size_t>, std::size_t>(strOut, conv, pArgs);
      }
      if (size == L"j") {
        return PutInteger<std::intmax_t, std::uintmax_t>(strOut, conv, pArgs);
      }
      if (size == L"t") {
        return PutInteger<std::ptrdiff_t, std::make_unsigned_t<std::ptrdiff_t>>(strOut, conv,
                                                                                 pArgs);
      }
      return PutInteger<int, unsigned>(strOut, conv, pArgs);  // also h and hh
    case L'e': case L'E': case L'f': case L'F': case L'g': case L'G': case L'a': case L'A':
      if (size == L"L") return PutReal(strOut, conv, va_arg(*pArgs, long double), locale);
      return PutReal(strOut, conv, va_arg(*pArgs, double), locale);
    case L'p':
      return PutNumber(strOut, conv, conv.nPrecision + 24, va_arg(*pArgs, void*), locale);
    default:
      return false;  // the translation makes no other
  }
}

// Formats the translated format szGlibc into strOut: texts and characters by hand, each number
// with swprintf on its own. A conversion that fails shows nothing, and the rest of the message
// shows all the same.
bool FormatTranslated(CString& strOut, const wchar_t* szGlibc, va_list args) {
  strOut.clear();
  va_list argsCopy;
  va_copy(argsCopy, args);
  NumberLocaleScope locale;
  bool bOk = true;
  try {
    const wchar_t* p = szGlibc;
    for (;;) {
      const wchar_t* pPercent = std::wcschr(p, L'%');
      strOut.append(p, pPercent ? static_cast<std::size_t>(pPercent - p) : std::wcslen(p));
      if (!pPercent) break;
      if (pPercent[1] == L'%') {
        strOut.push_back(L'%');
        p = pPercent + 2;
        continue;
      }
      Conversion conv;
      p = ReadConversion(pPercent + 1, conv);
      const std::size_t nBefore = strOut.size();
      try {
        if (!PutConversion(strOut, conv, &argsCopy, locale)) bOk = false;
      } catch (const std::exception&) {
        // No memory for it; its arguments are read, so the rest of the message can follow.
        strOut.resize(nBefore);
        bOk = false;
      }
    }
  } catch (const std::exception&) {
    bOk = false;  // no memory for the literal text: the message ends here
  }
  va_end(argsCopy);
  return bOk;
}

// The translation of szFormat, kept from call to call while the thread uses the same format.
const wchar_t* TranslationOf(const wchar_t* szFormat) {
  ThreadScratch& scratch = GetThreadScratch();
  if (scratch.strFormat != szFormat) {
    // Emptied first, so that a translation cut short by an exception is never taken for a whole.
    scratch.strFormat.clear();
    TranslateInto(scratch.strGlibcFormat, szFormat);
    scratch.strFormat.assign(szFormat);
    TrimScratch(scratch.strFormat);
    TrimScratch(scratch.strGlibcFormat);
  }
  return scratch.strGlibcFormat.c_str();
}

}  // namespace

std::wstring TranslateWideFormat(std::wstring_view strFormat) {
  std::wstring out;
  TranslateInto(out, strFormat);
  return out;
}

bool FormatV(CString& strOut, const wchar_t* szFormat, va_list args) {
  bool bOk = true;
  try {
    if (!szFormat) {
      strOut.clear();
    } else if (std::wcschr(szFormat, L'%') == nullptr) {
      // The common shapes need no printf at all.
      strOut.assign(szFormat);
    } else if (!FormatPlain(strOut, szFormat, args)) {
      bOk = FormatTranslated(strOut, TranslationOf(szFormat), args);
    }
  } catch (const std::exception&) {
    bOk = false;  // no memory: strOut holds what could be made
  }
  TrimScratch(strOut);
  return bOk;
}

void ReleaseFormatLocale() {
  if (const locale_t locale = g_numberLocale.exchange(static_cast<locale_t>(0))) freelocale(locale);
}

CString Format(const wchar_t* szFormat, ...) {
  CString strResult;
  va_list args;
  va_start(args, szFormat);
  FormatV(strResult, szFormat, args);
  va_end(args);
  return strResult;
}

}  // namespace platform
