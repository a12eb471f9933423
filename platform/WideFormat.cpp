#include "platform/WideFormat.h"

#include <atomic>
#include <charconv>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <vector>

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
    case Size::kHH: return L"hh";
    case Size::kH: return L"h";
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

// The C.UTF-8 locale that printf runs under, made on first use and shared by every thread; freed by
// ReleaseFormatLocale. Plain atomics, so that nothing of it is destroyed with the statics.
std::atomic<locale_t> g_utf8Locale{static_cast<locale_t>(0)};
std::atomic<bool> g_bNoUtf8Locale{false};  // the system has none: not asked again

// Null when the system has no such locale.
locale_t Utf8Locale() {
  if (const locale_t locale = g_utf8Locale.load(std::memory_order_acquire)) return locale;
  if (g_bNoUtf8Locale.load(std::memory_order_relaxed)) return static_cast<locale_t>(0);
  ArmUnloadCheck();
  const locale_t made = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!made) {
    g_bNoUtf8Locale.store(true, std::memory_order_relaxed);
    return made;
  }
  locale_t expected = static_cast<locale_t>(0);
  if (g_utf8Locale.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  freelocale(made);  // another thread made one first
  return expected;
}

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

// The plain formats, by hand: printf costs more than the rest of a log call together.
bool FormatPlain(CString& strOut, const wchar_t* szFormat, va_list args) {
  if (!IsPlainFormat(szFormat)) return false;
  va_list argsCopy;
  va_copy(argsCopy, args);
  strOut.clear();
  const wchar_t* p = szFormat;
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
            bLong ? va_arg(argsCopy, unsigned long) : static_cast<unsigned long>(va_arg(argsCopy, unsigned));
        AppendInteger(strOut, nValue, p[-1] == L'u' ? 10 : 16);
        break;
      }
    }
  }
  strOut.append(p);
  va_end(argsCopy);
  return true;
}

}  // namespace

std::wstring TranslateWideFormat(std::wstring_view strFormat) {
  std::wstring out;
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
    } else {
      // Not a conversion: the percent sign is shown and the rest is plain text.
      out.append(L"%%");
      i = nPercent + 1;
    }
  }
  return out;
}

bool FormatV(CString& strOut, const wchar_t* szFormat, va_list args) {
  if (!szFormat) {
    strOut.clear();
    return true;
  }
  // The common shapes need no printf at all.
  if (std::wcschr(szFormat, L'%') == nullptr) {
    strOut.assign(szFormat);
    return true;
  }
  if (FormatPlain(strOut, szFormat, args)) return true;

  // A caller logs the same format over and over: its translation is kept, and the output buffer
  // grows only, so that the thread soon formats without allocating.
  ThreadScratch& scratch = GetThreadScratch();
  if (scratch.strFormat != szFormat) {
    scratch.strFormat.assign(szFormat);
    scratch.strGlibcFormat = TranslateWideFormat(scratch.strFormat);
  }
  const std::wstring& strTranslated = scratch.strGlibcFormat;
  std::vector<wchar_t>& buffer = scratch.printfBuffer;
  if (buffer.empty()) buffer.resize(512);

  const locale_t utf8 = Utf8Locale();
  const locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
  bool bOk = true;
  for (;;) {
    va_list argsCopy;
    va_copy(argsCopy, args);
    errno = 0;
    const int nWritten = std::vswprintf(buffer.data(), buffer.size(), strTranslated.c_str(),
                                        argsCopy);
    va_end(argsCopy);
    if (nWritten >= 0) {
      strOut.assign(buffer.data(), static_cast<std::size_t>(nWritten));
      break;
    }
    // glibc gives -1 both when the text does not fit and on an encoding error.
    if (errno == EILSEQ || buffer.size() >= (std::size_t{1} << 30)) {
      strOut.assign(szFormat);
      bOk = false;
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  if (utf8) uselocale(previous);
  return bOk;
}

void ReleaseFormatLocale() {
  if (const locale_t locale = g_utf8Locale.exchange(static_cast<locale_t>(0))) freelocale(locale);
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
