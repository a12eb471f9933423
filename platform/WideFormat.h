// printf-style formatting of wide text in the Windows wide conventions that the system's callers
// write: in a wide format %s and %c take wide arguments, %S, %hs and %hc narrow ones, %ls, %lc and
// %ws wide ones, and the sizes %I64, %I32 and %I work; hh reads as h, as the Windows runtime reads
// it. A text argument is never cut short: it shows whole, or not at all when the message would
// pass its limit.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// The longest message that formatting makes, in units: 64 Mi (256 MiB of wchar_t). A conversion
// that would take a message past it, such as one with a width that large, shows nothing.
inline constexpr std::size_t kMaxFormattedUnits = std::size_t{1} << 26;

// Rewrites a format of the Windows wide conventions into glibc's. Every conversion of the result
// reads exactly the arguments that the same conversion reads on Windows, and %n reads its pointer
// but writes nothing through it. A percent sign that starts no conversion goes, together with the
// flags, width, precision and size after it, and the character that follows them stays as text
// ("%b" is "b", "%I64D" is "D", a "%3h" that ends the format is nothing).
std::wstring TranslateWideFormat(std::wstring_view strFormat);

// Formats into strOut, reusing its storage (see ThreadScratch.h for how much of it is kept). A
// narrow argument is read as UTF-8, each byte that belongs to no well-formed sequence showing as
// one U+FFFD, and its precision counts the characters shown; wide arguments show as they are.
// Numbers use the full stop, whatever the process locale. The result is false when some
// conversion shows nothing: the message would have grown past kMaxFormattedUnits, or memory ran
// out. The rest of the message shows all the same.
bool FormatV(CString& strOut, const wchar_t* szFormat, va_list args);

CString Format(const wchar_t* szFormat, ...);

// Frees the locale that formatting keeps between calls; the next call that needs it makes it
// again. No thread may be formatting meanwhile. The shared library calls it as dlclose unloads it.
void ReleaseFormatLocale();

}  // namespace platform
