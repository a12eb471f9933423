// The message-box handler that the window layer installs: a modal box with an OK button on the
// GUI thread. Where no person can answer (the "offscreen" and "minimal" platforms, or no
// application) the text goes to standard error as one line instead.
#pragma once

#include "platform/Types.h"

namespace platform::ui {

// From another thread the box is queued to the GUI thread and the call returns at once: waiting
// for OK there could dead-lock a GUI thread that is itself waiting for the caller (an engine
// joining its writer).
void ShowMessageBoxOverQt(const CString& strText);

}  // namespace platform::ui
