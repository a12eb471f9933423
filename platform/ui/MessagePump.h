// The message pump of a host without a Qt event loop of its own: the log window's messages,
// timers and painting run only while its thread pumps.
#pragma once

#include "platform/Export.h"

namespace platform::ui {

// Handles every message and event already waiting on the calling (window) thread, without waiting
// for more. A host without a Qt event loop calls it regularly.
QUORINLOG_API void PumpMessages();

}  // namespace platform::ui
