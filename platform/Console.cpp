#include "platform/Console.h"

#include <unistd.h>

#include <cstdio>

#include "platform/Text.h"

namespace platform {

void SetConsoleTitle(const CString& strTitle) {
  if (!::isatty(STDERR_FILENO)) return;
  // Control characters would end the escape early or start another one.
  std::string strSafe = ToUtf8(strTitle);
  for (char& ch : strSafe)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
  std::fprintf(stderr, "\033]0;%s\007", strSafe.c_str());
  std::fflush(stderr);
}

}  // namespace platform
