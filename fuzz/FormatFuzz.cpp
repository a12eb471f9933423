// Any wide format, formatted for real with arguments that match it.
//
// The input is a format, then a NUL byte, then the bytes that the arguments are made of. A byte of
// the format below 0x80 is that character, any other byte one of a few awkward units (characters
// beyond ASCII, surrogates, values past U+10FFFF). The arguments follow the conversions as the
// Windows rules read them: an int takes 4 bytes, a long, long long, double or pointer 8, a long
// double 10 (a double and a power of ten), a '*' 2 (as a 16-bit number, its extremes standing for
// INT_MIN and INT_MAX); a narrow text takes the bytes up to the next NUL as they are, a wide text
// the same bytes read like the format. Missing bytes read as zeros, a text with no bytes left as
// null. The translation is checked on its own over the whole input, each byte one character.
//
// Checked: formatting ends (a watchdog aborts one that runs on); the translation reads no more
// arguments than Windows and writes through none; every literal character of the format, every
// text, character and integer argument shows, in order and exactly as the rules make it (integers
// as glibc prints them, by the same C rules); the reals and pointers between them are ASCII, so
// that no unit that is no character appears unless the caller's own wide text had it; the result
// is false exactly when a conversion was too long to show.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ThreadScratch.h"
#include "platform/WideFormat.h"

namespace {

[[noreturn]] void Fail(const char* szWhat) {
  std::fprintf(stderr, "format fuzz: %s\n", szWhat);
  std::abort();
}

// --- The translation: no more arguments than Windows reads, and no %n ---------------------------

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
    // A width or precision is a '*' or digits, not both.
    const auto skipNumber = [&] {
      if (j < strFormat.size() && strFormat[j] == L'*') {
        ++nStars, ++j;
      } else {
        while (j < strFormat.size() && IsDigit(strFormat[j])) ++j;
      }
    };
    skipNumber();
    if (j < strFormat.size() && strFormat[j] == L'.') {
      ++j;
      skipNumber();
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
    // What follows a conversion, or the character that ends a non-conversion, is text again.
    i = j;
  }
  return reads;
}

void CheckTranslation(const std::uint8_t* pData, std::size_t nSize) {
  std::wstring strFormat;
  for (std::size_t i = 0; i < nSize; ++i) strFormat.push_back(static_cast<wchar_t>(pData[i]));
  const std::wstring strTranslated = platform::TranslateWideFormat(strFormat);
  const Reads windows = CountWindows(strFormat, false);
  const Reads glibc = CountWindows(strTranslated, true);
  // Every conversion of the translation is one that glibc knows, reading what Windows reads;
  // "%n" has become a read of an empty text.
  if (glibc.nWrites != 0) Fail("the translation writes through an argument");
  if (glibc.nArguments > windows.nArguments) Fail("the translation reads more arguments");
}

// --- Formatting for real -------------------------------------------------------------------------

constexpr std::size_t kMaxArguments = 4;
// Fields wider than this but still within the limit are left alone: they only make fuzzing slow.
constexpr std::size_t kLargestField = 20000;
constexpr std::size_t kLimit = platform::kMaxFormattedUnits;

bool IsScalar(wchar_t ch) {
  const auto cp = static_cast<std::uint32_t>(ch);
  return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF);
}

wchar_t UnitOf(std::uint8_t byte) {
  constexpr std::uint32_t kAwkward[16] = {
      0xE9,   0x3B1,  0xD55C, 0x1F600, 0xFFFD,   0xFEFF,     0x85,       0x10FFFF,
      0xD800, 0xDBFF, 0xDC00, 0xDFFF,  0x110000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  return static_cast<wchar_t>(byte < 0x80 ? byte : kAwkward[byte & 15]);
}

// The types that a call passes its arguments as.
enum Type { kInt, kLong, kLongLong, kDouble, kLongDouble, kNarrowPointer, kWidePointer };

struct Argument {
  Type nType = kInt;
  int n = 0;
  long l = 0;
  long long ll = 0;
  double d = 0;
  long double ld = 0;
  const char* sz = nullptr;
  const wchar_t* wsz = nullptr;
};

class ArgumentBytes {
 public:
  ArgumentBytes(const std::uint8_t* pData, std::size_t nSize) : m_pData(pData), m_nSize(nSize) {}

  bool Empty() const { return m_nPos >= m_nSize; }

  template <typename T>
  T Read() {
    unsigned char bytes[sizeof(T)] = {};
    for (unsigned char& byte : bytes) byte = Empty() ? 0 : m_pData[m_nPos++];
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

  int Star() {
    const auto n = Read<std::int16_t>();
    if (n == std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<int>::min();
    if (n == std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<int>::max();
    return n;
  }

  // The bytes up to the next NUL, or null when none are left.
  const std::string* Text(std::vector<std::string>& texts) {
    if (Empty()) return nullptr;
    std::string strText;
    while (!Empty() && m_pData[m_nPos] != 0) {
      strText.push_back(static_cast<char>(m_pData[m_nPos++]));
    }
    if (!Empty()) ++m_nPos;
    texts.push_back(std::move(strText));
    return &texts.back();
  }

 private:
  const std::uint8_t* m_pData;
  std::size_t m_nSize;
  std::size_t m_nPos = 0;
};

// UTF-8 decoding as the rules have it, written apart from the library's: each byte that starts no
// well-formed sequence is one U+FFFD. At most nMax characters, ending at a NUL.
CString DecodeNarrow(const char* sz, std::size_t nMax) {
  CString out;
  const auto* p = reinterpret_cast<const unsigned char*>(sz);
  while (out.size() < nMax && *p) {
    const unsigned lead = *p;
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3
                        : lead < 0xF8 ? 4 : 0;
    std::uint32_t cp = n == 1 ? lead : lead & (0xFF >> (n + 1));
    bool bGood = n > 0;
    for (std::size_t k = 1; bGood && k < n; ++k) {
      bGood = (p[k] & 0xC0) == 0x80;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    bGood = bGood && cp >= kLeast[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    out.push_back(bGood ? static_cast<wchar_t>(cp) : L'\uFFFD');
    p += bGood ? n : 1;
  }
  return out;
}

// What a format shows: texts known exactly, with a number of unknown ASCII digits between them.
struct Expected {
  std::vector<CString> pieces{CString()};  // a number stands between each two
  std::vector<Argument> arguments;
  std::vector<std::string> texts;          // the bytes of the text arguments
  std::vector<CString> wideTexts;
  bool bOk = true;
  bool bTooMany = false;                   // more arguments than a call here passes
  bool bSlow = false;                      // a field too large to fuzz quickly
};

void AddShown(Expected& expected, const CString& strText, std::size_t nWidth, bool bLeft) {
  if (nWidth > kLimit) {
    expected.bOk = false;
    return;
  }
  const CString strPad(nWidth > strText.size() ? nWidth - strText.size() : 0, L' ');
  expected.pieces.back() += bLeft ? strText + strPad : strPad + strText;
}

void AddNumber(Expected& expected, std::size_t nWidth, bool bPrecision, std::size_t nPrecision) {
  if (nWidth > kLimit || (bPrecision && nPrecision > kLimit)) {
    expected.bOk = false;
    return;
  }
  if (bPrecision && nPrecision > kLargestField) expected.bSlow = true;
  expected.pieces.emplace_back();
}

Argument& AddArgument(Expected& expected, Type nType) {
  if (expected.arguments.size() == kMaxArguments) expected.bTooMany = true;
  expected.arguments.emplace_back();
  expected.arguments.back().nType = nType;
  return expected.arguments.back();
}

// glibc's size for an integer of the Windows size.
std::wstring_view GlibcIntegerSize(std::wstring_view size) {
  if (size == L"h" || size == L"hh") return L"h";
  if (size == L"l") return L"l";
  if (size == L"I" || size == L"z") return L"z";
  if (size == L"j" || size == L"t") return size;
  if (size == L"ll" || size == L"I64") return L"ll";
  return L"";
}

// Reads the format by the Windows rules and works out the arguments and what it shows.
Expected Model(const std::wstring& strFormat, ArgumentBytes& bytes) {
  Expected expected;
  expected.texts.reserve(kMaxArguments + 1);
  expected.wideTexts.reserve(kMaxArguments + 1);
  const std::wstring_view kSizes[] = {L"I64", L"I32", L"hh", L"ll", L"I", L"h", L"l", L"L",
                                      L"w", L"j", L"z", L"t"};
  const std::size_t nEnd = strFormat.size();
  std::size_t i = 0;
  while (i < nEnd && !expected.bTooMany && !expected.bSlow) {
    if (strFormat[i] != L'%') {
      expected.pieces.back() += strFormat[i++];
      continue;
    }
    std::size_t j = i + 1;
    if (j < nEnd && strFormat[j] == L'%') {
      expected.pieces.back() += L'%';
      i = j + 1;
      continue;
    }
    bool bLeft = false;
    std::wstring strFlags;
    for (; j < nEnd && IsFlag(strFormat[j]); ++j) {
      bLeft = bLeft || strFormat[j] == L'-';
      strFlags += strFormat[j];
    }
    const auto readNumber = [&](bool& bStar) {
      std::size_t n = 0;
      bStar = j < nEnd && strFormat[j] == L'*';
      if (bStar) {
        ++j;
        return n;
      }
      for (; j < nEnd && IsDigit(strFormat[j]); ++j) {
        n = std::min(n * 10 + static_cast<std::size_t>(strFormat[j] - L'0'), kLimit + 1);
      }
      return n;
    };
    bool bWidthStar = false;
    bool bPrecisionStar = false;
    std::size_t nWidth = readNumber(bWidthStar);
    const bool bDot = j < nEnd && strFormat[j] == L'.';
    std::size_t nPrecision = 0;
    if (bDot) {
      ++j;
      nPrecision = readNumber(bPrecisionStar);
    }
    std::wstring_view size;
    for (std::wstring_view token : kSizes) {
      if (std::wstring_view(strFormat).substr(j, token.size()) == token) {
        size = token;
        j += token.size();
        break;
      }
    }
    if (j == nEnd) break;  // a conversion that the format's end cuts off shows nothing
    const wchar_t chLetter = strFormat[j];
    i = j + 1;

    const bool bNone = size.empty();
    const bool bNarrowSize = size == L"h";
    const bool bWideSize = size == L"l" || size == L"w";
    bool bConversion = true;
    Type nValueType = kInt;
    enum { kNumber, kText, kCharacter, kWrite } shape = kNumber;
    bool bWide = false;
    switch (chLetter) {
      case L'd': case L'i': case L'o': case L'u': case L'x': case L'X':
        if (bNone || size == L"I32" || size == L"h" || size == L"hh") {
          nValueType = kInt;
        } else if (size == L"l" || size == L"I" || size == L"z" || size == L"j" || size == L"t") {
          nValueType = kLong;
        } else if (size == L"ll" || size == L"I64") {
          nValueType = kLongLong;
        } else {
          bConversion = false;
        }
        break;
      case L'e': case L'E': case L'f': case L'F': case L'g': case L'G': case L'a': case L'A':
        bConversion = bNone || size == L"l" || size == L"L";
        nValueType = size == L"L" ? kLongDouble : kDouble;
        break;
      case L'p':
        bConversion = bNone;
        nValueType = kNarrowPointer;  // a void* in the same form
        break;
      case L's': case L'S': case L'c': case L'C':
        bConversion = bNone || bNarrowSize || bWideSize;
        bWide = bWideSize || (bNone && (chLetter == L's' || chLetter == L'c'));
        shape = (chLetter == L's' || chLetter == L'S') ? kText : kCharacter;
        nValueType = shape == kCharacter ? kInt : bWide ? kWidePointer : kNarrowPointer;
        break;
      case L'n':
        // Reads its pointer, whatever else it carries, and shows nothing.
        shape = kWrite;
        nValueType = kWidePointer;
        break;
      default:
        bConversion = false;
    }
    if (!bConversion) {
      expected.pieces.back() += chLetter;  // the character that ends a non-conversion shows
      continue;
    }
    if (shape == kWrite) {
      // A read-only target: a write through it would crash.
      AddArgument(expected, kWidePointer).wsz = L"read-only";
      continue;
    }
    bool bPrecision = bDot;
    if (bWidthStar) {
      const int n = bytes.Star();
      AddArgument(expected, kInt).n = n;
      bLeft = bLeft || n < 0;
      nWidth = static_cast<std::size_t>(std::llabs(static_cast<long long>(n)));
    }
    if (bPrecisionStar) {
      const int n = bytes.Star();
      AddArgument(expected, kInt).n = n;
      bPrecision = n >= 0;
      nPrecision = bPrecision ? static_cast<std::size_t>(n) : 0;
    }
    if (nWidth > kLargestField && nWidth <= kLimit) {
      expected.bSlow = true;
      break;
    }
    Argument& value = AddArgument(expected, nValueType);
    const bool bInteger = nValueType == kInt || nValueType == kLong || nValueType == kLongLong;
    if (shape == kNumber && bInteger) {
      // Integers as glibc prints them, which follows the same C rules as the Windows runtime.
      if (nWidth > kLimit || (bPrecision && nPrecision > kLimit)) {
        expected.bOk = false;
        continue;
      }
      if (nPrecision > kLargestField) {
        expected.bSlow = true;
        break;
      }
      const std::wstring strSpec = L"%" + strFlags + (bLeft ? L"-" : L"") + L"*.*" +
                                   std::wstring(GlibcIntegerSize(size)) + chLetter;
      std::vector<wchar_t> buffer(nWidth + nPrecision + 64);
      const int nWidthArgument = static_cast<int>(nWidth);
      const int nPrecisionArgument = bPrecision ? static_cast<int>(nPrecision) : -1;
      int nWritten = -1;
      if (nValueType == kInt) {
        value.n = bytes.Read<int>();
        nWritten = std::swprintf(buffer.data(), buffer.size(), strSpec.c_str(), nWidthArgument,
                                 nPrecisionArgument, value.n);
      } else if (nValueType == kLong) {
        value.l = bytes.Read<long>();
        nWritten = std::swprintf(buffer.data(), buffer.size(), strSpec.c_str(), nWidthArgument,
                                 nPrecisionArgument, value.l);
      } else {
        value.ll = bytes.Read<long long>();
        nWritten = std::swprintf(buffer.data(), buffer.size(), strSpec.c_str(), nWidthArgument,
                                 nPrecisionArgument, value.ll);
      }
      if (nWritten < 0) Fail("glibc could not print the integer");
      expected.pieces.back().append(buffer.data(), static_cast<std::size_t>(nWritten));
    } else if (shape == kNumber) {
      switch (nValueType) {
        case kDouble: value.d = bytes.Read<double>(); break;
        case kLongDouble:
          value.ld = static_cast<long double>(bytes.Read<double>()) *
                     std::pow(10.0L, bytes.Read<std::int16_t>() % 4950);
          break;
        default:
          value.sz = reinterpret_cast<const char*>(bytes.Read<std::uintptr_t>());
      }
      AddNumber(expected, nWidth, bPrecision, nPrecision);
    } else if (shape == kCharacter) {
      value.n = bytes.Read<int>();
      const auto byte = static_cast<unsigned char>(value.n);
      const wchar_t ch = bWide ? static_cast<wchar_t>(value.n) : byte < 0x80 ? byte : L'\uFFFD';
      AddShown(expected, CString(1, ch), nWidth, bLeft);
    } else {
      const std::string* pText = bytes.Text(expected.texts);
      const std::size_t nMax = bPrecision ? nPrecision : SIZE_MAX;
      CString strShown;
      if (bWide) {
        if (pText) {
          CString& strWide = expected.wideTexts.emplace_back();
          for (const char ch : *pText) strWide.push_back(UnitOf(static_cast<std::uint8_t>(ch)));
          value.wsz = strWide.c_str();
        }
        strShown = CString(value.wsz ? value.wsz : L"(null)").substr(0, nMax);
      } else {
        value.sz = pText ? pText->c_str() : nullptr;
        strShown = DecodeNarrow(value.sz ? value.sz : "(null)", nMax);
        for (const wchar_t ch : strShown) {
          if (!IsScalar(ch)) Fail("the decoding written here made no character");
        }
      }
      AddShown(expected, strShown, nWidth, bLeft);
    }
  }
  return expected;
}

bool FormatInto(CString& strOut, const wchar_t* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  const bool bOk = platform::FormatV(strOut, szFormat, args);
  va_end(args);
  return bOk;
}

// Calls FormatV with the arguments as the types they are: one instance per sequence of types.
template <typename... Values>
bool Call(CString& strOut, const wchar_t* szFormat, const std::vector<Argument>& arguments,
          Values... values) {
  constexpr std::size_t nPassed = sizeof...(Values);
  if constexpr (nPassed == kMaxArguments) {
    return FormatInto(strOut, szFormat, values...);
  } else {
    if (nPassed == arguments.size()) return FormatInto(strOut, szFormat, values...);
    const Argument& a = arguments[nPassed];
    switch (a.nType) {
      case kInt: return Call(strOut, szFormat, arguments, values..., a.n);
      case kLong: return Call(strOut, szFormat, arguments, values..., a.l);
      case kLongLong: return Call(strOut, szFormat, arguments, values..., a.ll);
      case kDouble: return Call(strOut, szFormat, arguments, values..., a.d);
      case kLongDouble: return Call(strOut, szFormat, arguments, values..., a.ld);
      case kNarrowPointer: return Call(strOut, szFormat, arguments, values..., a.sz);
      case kWidePointer: return Call(strOut, szFormat, arguments, values..., a.wsz);
    }
    return false;
  }
}

// Aborts when one input has been formatting for longer than any ever needs.
std::atomic<std::int64_t> g_nStartedAt{0};  // steady-clock ms, 0 between inputs

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StartWatchdog() {
  static std::once_flag started;
  std::call_once(started, [] {
    std::thread([] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::int64_t nStartedAt = g_nStartedAt.load();
        if (nStartedAt != 0 && NowMs() - nStartedAt > 10000) Fail("formatting does not end");
      }
    }).detach();
  });
}

std::size_t CountBeyondAscii(std::wstring_view text) {
  std::size_t n = 0;
  for (const wchar_t ch : text) n += static_cast<std::uint32_t>(ch) >= 0x80;
  return n;
}

// The pieces show in order, the first at the start and the last at the end, with only ASCII
// between them.
void CheckShown(const CString& strOut, const Expected& expected) {
  const std::vector<CString>& pieces = expected.pieces;
  if (pieces.size() == 1) {
    if (strOut != pieces[0]) Fail("the message is not what the format makes");
    return;
  }
  if (strOut.compare(0, pieces.front().size(), pieces.front()) != 0) Fail("the start is lost");
  if (strOut.size() < pieces.front().size() + pieces.back().size() ||
      strOut.compare(strOut.size() - pieces.back().size(), CString::npos, pieces.back()) != 0) {
    Fail("the end is lost");
  }
  std::size_t nPos = pieces.front().size();
  const std::size_t nTail = strOut.size() - pieces.back().size();
  std::size_t nKnownBeyondAscii =
      CountBeyondAscii(pieces.front()) + CountBeyondAscii(pieces.back());
  for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
    const std::size_t nFound = strOut.find(pieces[k], nPos);
    if (nFound == CString::npos || nFound + pieces[k].size() > nTail) Fail("a text is lost");
    nPos = nFound + pieces[k].size();
    nKnownBeyondAscii += CountBeyondAscii(pieces[k]);
  }
  if (CountBeyondAscii(strOut) != nKnownBeyondAscii) Fail("a number is not ASCII");
}

void CheckFormatting(const std::uint8_t* pData, std::size_t nSize) {
  const auto* pNul = static_cast<const std::uint8_t*>(std::memchr(pData, 0, nSize));
  const std::size_t nFormat = pNul ? static_cast<std::size_t>(pNul - pData) : nSize;
  std::wstring strFormat;
  for (std::size_t i = 0; i < nFormat; ++i) strFormat.push_back(UnitOf(pData[i]));
  ArgumentBytes bytes(pData + std::min(nFormat + 1, nSize), nSize - std::min(nFormat + 1, nSize));
  const Expected expected = Model(strFormat, bytes);
  if (expected.bTooMany || expected.bSlow) return;

  StartWatchdog();
  g_nStartedAt.store(NowMs());
  // The thread's own buffer, as the engine formats into it.
  CString& strOut = platform::GetThreadScratch().strMessage;
  const bool bOk = Call(strOut, strFormat.c_str(), expected.arguments);
  g_nStartedAt.store(0);

  if (bOk != expected.bOk) Fail("the result does not tell whether everything showed");
  CheckShown(strOut, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  CheckTranslation(pData, nSize);
  CheckFormatting(pData, nSize);
  return 0;
}
