// One queued message, and the callback that receives it.
#pragma once

#include <string>

#include "platform/Types.h"

// Records belong to the engine alone and are reused: a callback or a target window sees a record
// only for the duration of one call, on the writer thread, and must not keep the pointer.
struct LogRecord {
  SYSTEMTIME m_stTime;  // local time at which the engine filled the record
  UINT m_nLevel;        // the level as the caller passed it, not masked
  CString m_strLogMsg;  // the formatted message with CR LF line ends
  // Where in the caller's code the message was raised, when the caller told it
  // (CLogEngine::LogWithSource): the source file and the function as the compiler named them
  // (__FILE__, the function's signature), in UTF-8 with each byte outside a well-formed sequence
  // made one U+FFFD; empty when not known. Kept apart, as each may go to an output on its own.
  std::string m_strCodeFile{};
  int m_nCodeLine = 0;  // 0 when not known
  std::string m_strCodeFunc{};
};

// Called on the engine's writer thread with the engine's callback lock held; it may call Log, and
// it holds up every output behind it for as long as it runs.
using LogCallback = void (*)(LogRecord* pRecord);
