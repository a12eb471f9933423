// Debug trace lines and debug assertions. In debug builds both write one line with the source name
// and line to standard error; an assertion failure is reported and never aborts. Release builds
// compile both away.
#pragma once

#include "platform/Types.h"

namespace platform {

void DebugTrace(const char* szSource, int nLine, const wchar_t* szFormat, ...);
void DebugAssertFailed(const char* szSource, int nLine, const char* szExpression);

// Assertion failures reported so far in this process; tests read it to see that none occurred.
unsigned long DebugAssertFailureCount();

}  // namespace platform

#ifndef NDEBUG
#define QL_TRACE(...) ::platform::DebugTrace(__FILE__, __LINE__, __VA_ARGS__)
#define QL_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : ::platform::DebugAssertFailed(__FILE__, __LINE__, #expr))
#else
#define QL_TRACE(...) static_cast<void>(0)
#define QL_ASSERT(expr) static_cast<void>(0)
#endif
