/*
 * Makes a message's UTF-8 text, then decodes it to wide, in the thread's buffers or the object's
 * own.
 */
#include "platform/Utf8Message.h"

#include <exception>

#include "platform/NarrowFormat.h"
#include "platform/Text.h"
#include "platform/ThreadScratch.h"

namespace platform {

Utf8Message::Utf8Message() : m_pText(&m_strOwnText), m_pWide(&m_strOwnWide) {
  ThreadScratch& scratch = GetThreadScratch();
  // A message nested in another keeps its own strings, and its null m_pTaken stops the destructor
  // from clearing the outer one's mark.
  if (scratch.bUtf8Taken) return;
  scratch.bUtf8Taken = true;
  m_pTaken = &scratch.bUtf8Taken;
  m_pText = &scratch.strUtf8;
  m_pWide = &scratch.strUtf8Wide;
}

Utf8Message::~Utf8Message() {
  if (!m_pTaken) return;
  TrimScratch(*m_pText);
  TrimScratch(*m_pWide);
  *m_pTaken = false;
}

void Utf8Message::FormatV(const char* szFormat, va_list args) {
  FormatUtf8V(*m_pText, szFormat, args);
  Widen();
}

void Utf8Message::Write(Utf8Writer pfnWrite, const void* pContext) {
  // The thread's buffer may still hold the previous message.
  m_pText->clear();
  pfnWrite(*m_pText, pContext);
  Widen();
}

void Utf8Message::Widen() {
  m_pWide->clear();
  try {
    AppendMessageFromUtf8(*m_pWide, *m_pText);
  } catch (const std::exception&) {
    // No memory for the rest: the part decoded stays.
  }
}

}  // namespace platform
