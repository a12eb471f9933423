// printf-style formatting of UTF-8 text in C's own conventions, for callers who write narrow
// formats: %s takes a UTF-8 text, %ls and %lc wide ones, and every conversion reads what C's printf
// reads.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/PrintfCheck.h"

namespace platform {

// Formats as vsnprintf does into strOut, reusing its storage (see ThreadScratch.h for how much of
// it is kept). The format runs in the C.UTF-8 locale whatever the process locale, so that numbers
// use the full stop, as the wide formatting's do, and %ls and %lc are written as UTF-8. A text
// argument is copied byte for byte; a precision counts bytes. A null format makes an empty text.
// A result longer than kMaxFormattedUnits bytes keeps its first whole characters up to that many
// bytes; when C's printf cannot make the text at all (a wide argument that is no Unicode text) the
// format shows as it stands. False in those cases and when memory ran out, which keeps what fitted.
bool FormatUtf8V(std::string& strOut, const char* szFormat, va_list args);

std::string FormatUtf8(const char* szFormat, ...) QUORINLOG_PRINTF(1, 2);

// Frees the locale that formatting keeps between calls; the next call that needs it makes it
// again. No thread may be formatting meanwhile. The shared library calls it as dlclose unloads it.
void ReleaseUtf8FormatLocale();

}  // namespace platform
