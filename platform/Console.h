// The title of the terminal the host runs in.
#pragma once

#include "platform/Types.h"

namespace platform {

// Sets the terminal's title when standard error is a terminal; otherwise does nothing.
void SetConsoleTitle(const CString& strTitle);

}  // namespace platform
