// Prints the default log directory of its own executable on standard output and exits with 0, or
// exits with 1 when there is none (a message, if any, goes to standard error).
#include <cstdio>

#include "engine/LogEngine.h"
#include "platform/Text.h"

int main() {
  wchar_t szDir[MAX_PATH];
  if (!GetDefaultLogDir(szDir, MAX_PATH)) return 1;
  std::fputs(platform::ToUtf8(szDir).c_str(), stdout);
  return 0;
}
