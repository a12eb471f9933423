// Messages that the user must see, each with an OK button. The handler is replaceable: by default
// the text is one line on standard error; the window layer installs a modal message box where a
// display exists. Showing never waits for a person where no display exists.
#pragma once

#include "platform/Types.h"

namespace platform {

using MessageBoxHandler = void (*)(const CString& strText);

// Installs a handler (null restores the default) and returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler pfnHandler);

// Shows strText through the current handler, on the calling thread.
void ShowMessageBox(const CString& strText);

// The default handler: the text as one UTF-8 line on standard error.
void WriteMessageToStderr(const CString& strText);

}  // namespace platform
