// A message that a caller writes as UTF-8 and the system carries as wide text. Both forms live in
// storage that the calling thread keeps between calls, so that a thread which logs steadily makes
// them without allocating.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/Types.h"

namespace platform {

// Writes a UTF-8 text onto strOut, which comes empty. It may make a message of its own meanwhile,
// as a formatter that logs does. An exception it throws leaves the message unmade and goes on to
// the caller.
using Utf8Writer = void (*)(std::string& strOut, const void* pContext);

class Utf8Message {
 public:
  // Takes the thread's storage, or storage of its own when a message further up the thread's stack
  // holds that already.
  Utf8Message();
  ~Utf8Message();
  Utf8Message(const Utf8Message&) = delete;
  Utf8Message& operator=(const Utf8Message&) = delete;

  // Makes the text as FormatUtf8V does (platform/NarrowFormat.h), or by pfnWrite, and its wide form.
  void FormatV(const char* szFormat, va_list args);
  void Write(Utf8Writer pfnWrite, const void* pContext);

  const std::string& Text() const { return *m_pText; }
  // The text decoded as platform::MessageFromUtf8 decodes it: each byte that belongs to no
  // well-formed UTF-8 sequence is one U+FFFD, and so is each zero byte, so that the whole text
  // reaches the file and the pane. Should memory run out, the part that could be decoded.
  const CString& Wide() const { return *m_pWide; }

 private:
  void Widen();

  bool* m_pTaken = nullptr;  // the thread's mark, when the storage is the thread's
  std::string* m_pText;
  CString* m_pWide;
  std::string m_strOwnText;
  CString m_strOwnWide;
};

}  // namespace platform
