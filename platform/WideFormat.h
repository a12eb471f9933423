// printf-style formatting of wide text in the Windows wide conventions that the system's callers
// write: in a wide format %s and %c take wide arguments, %S, %hs and %hc narrow ones, %ls, %lc and
// %ws wide ones, and the sizes %I64, %I32 and %I work. Texts are never cut.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// Rewrites a format of the Windows wide conventions into glibc's. Every conversion of the result
// reads exactly the arguments that the same conversion reads on Windows; a conversion that is not
// understood is copied as plain text, and %n reads its pointer but writes nothing through it.
std::wstring TranslateWideFormat(std::wstring_view strFormat);

// Formats into strOut, reusing its storage. Narrow arguments are read as UTF-8 and numbers use the
// full stop, whatever the process locale. When a narrow argument is not valid UTF-8, strOut
// receives the format text itself and the result is false.
bool FormatV(CString& strOut, const wchar_t* szFormat, va_list args);

CString Format(const wchar_t* szFormat, ...);

// Frees the locale that formatting keeps between calls; the next call that needs it makes it
// again. No thread may be formatting meanwhile. The shared library calls it as dlclose unloads it.
void ReleaseFormatLocale();

}  // namespace platform
