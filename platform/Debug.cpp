/*
 * Turns wide trace text into UTF-8 lines on standard error, and reports failed assertions there
 * while counting them in one atomic shared by all threads.
 */
#include "platform/Debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/Text.h"
#include "platform/WideFormat.h"

namespace platform {
namespace {

std::atomic<unsigned long> g_nAssertFailures{0};

}  // namespace

void DebugTrace(const char* szSource, int nLine, const wchar_t* szFormat, ...) {
  CString strText;
  va_list args;
  va_start(args, szFormat);
  FormatV(strText, szFormat, args);
  va_end(args);
  // No newline is added here, unlike in the assertion report, so szFormat has to bring its own.
  // The finished text passes through %s, so a percent sign in it is not read as a conversion.
  std::fprintf(stderr, "%s(%d): %s", szSource, nLine, ToUtf8(strText).c_str());
  std::fflush(stderr);
}

void DebugAssertFailed(const char* szSource, int nLine, const char* szExpression) {
  g_nAssertFailures.fetch_add(1);
  std::fprintf(stderr, "%s(%d): assertion failed: %s\n", szSource, nLine, szExpression);
  std::fflush(stderr);
}

unsigned long DebugAssertFailureCount() { return g_nAssertFailures.load(); }

}  // namespace platform
