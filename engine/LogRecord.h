// One queued message, and the callback that receives it.
#pragma once

#include "platform/Types.h"

// Records belong to the engine alone and are reused: a callback or a target window sees a record
// only for the duration of one call, on the writer thread, and must not keep the pointer.
struct LogRecord {
  SYSTEMTIME m_stTime;  // local time at which the engine filled the record
  UINT m_nLevel;        // the level as the caller passed it, not masked
  CString m_strLogMsg;  // the formatted message with CR LF line ends
};

// Called on the engine's writer thread with the engine's callback lock held; it may call Log, and
// it holds up every output behind it for as long as it runs.
using LogCallback = void (*)(LogRecord* pRecord);
