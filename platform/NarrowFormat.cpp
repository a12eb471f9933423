#include "platform/NarrowFormat.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <locale.h>

#include "platform/Text.h"
#include "platform/ThreadScratch.h"
#include "platform/UnloadCheck.h"
#include "platform/WideFormat.h"

namespace platform {
namespace {

// The C.UTF-8 locale (plain "C" where it is missing: %ls then writes ASCII alone), made on first
// use and shared by every thread; freed by ReleaseUtf8FormatLocale. Plain atomics, so that nothing
// of it is destroyed with the statics.
std::atomic<locale_t> g_utf8Locale{static_cast<locale_t>(0)};
std::atomic<bool> g_bNoUtf8Locale{false};  // neither could be made: not asked again

locale_t Utf8Locale() {
  if (const locale_t locale = g_utf8Locale.load(std::memory_order_acquire)) return locale;
  if (g_bNoUtf8Locale.load(std::memory_order_relaxed)) return static_cast<locale_t>(0);
  ArmUnloadCheck();
  locale_t made = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!made) made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (!made) {
    g_bNoUtf8Locale.store(true, std::memory_order_relaxed);
    return made;
  }
  locale_t expected = static_cast<locale_t>(0);
  if (g_utf8Locale.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  freelocale(made);  // another thread made one first
  return expected;
}

// The calling thread formats in the UTF-8 locale while this lives.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() {
    if (const locale_t locale = Utf8Locale()) m_previous = uselocale(locale);
  }
  ~Utf8LocaleScope() {
    if (m_previous) uselocale(m_previous);
  }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t m_previous = static_cast<locale_t>(0);
};

// Formats with vsnprintf into the whole storage of strOut, and once more into storage of the
// size it asks for when that was too small. Throws only what growing strOut at first throws.
bool FormatWithPrintf(std::string& strOut, const char* szFormat, va_list args) {
  const Utf8LocaleScope locale;
  va_list argsAgain;
  va_copy(argsAgain, args);
  bool bOk = true;
  try {
    // The terminator's place after the text takes printf's terminator. Storage that a longer
    // message left is room only up to the limit, so that a result past the limit is cut there.
    strOut.resize(std::min(strOut.capacity(), kMaxFormattedUnits));
    const int nLength = std::vsnprintf(strOut.data(), strOut.size() + 1, szFormat, args);
    if (nLength < 0) {
      strOut.assign(szFormat);
      bOk = false;
    } else if (static_cast<std::size_t>(nLength) <= strOut.size()) {
      strOut.resize(static_cast<std::size_t>(nLength));
    } else {
      const std::size_t nWanted = std::min(static_cast<std::size_t>(nLength), kMaxFormattedUnits);
      bOk = nWanted == static_cast<std::size_t>(nLength);
      try {
        strOut.resize(nWanted);
        std::vsnprintf(strOut.data(), strOut.size() + 1, szFormat, argsAgain);
      } catch (const std::exception&) {
        bOk = false;  // no memory: the first attempt's beginning stays
      }
      // A text cut short ends with its last whole character.
      if (strOut.size() < static_cast<std::size_t>(nLength)) {
        strOut.resize(WholeUtf8Length(strOut));
      }
    }
  } catch (...) {
    va_end(argsAgain);
    throw;
  }
  va_end(argsAgain);
  return bOk;
}

}  // namespace

bool FormatUtf8V(std::string& strOut, const char* szFormat, va_list args) {
  bool bOk = true;
  strOut.clear();
  try {
    if (!szFormat) {
      // An empty text, as for a null wide format.
    } else if (std::strchr(szFormat, '%') == nullptr) {
      strOut.assign(szFormat);
    } else {
      bOk = FormatWithPrintf(strOut, szFormat, args);
    }
  } catch (const std::exception&) {
    bOk = false;  // no memory: strOut holds what could be made
  }
  TrimScratch(strOut);
  return bOk;
}

std::string FormatUtf8(const char* szFormat, ...) {
  std::string strResult;
  va_list args;
  va_start(args, szFormat);
  FormatUtf8V(strResult, szFormat, args);
  va_end(args);
  return strResult;
}

void ReleaseUtf8FormatLocale() {
  if (const locale_t locale = g_utf8Locale.exchange(static_cast<locale_t>(0))) freelocale(locale);
}

}  // namespace platform
