/*
 * Carries a message to the window's thread as a Qt event and its answer back through a shared
 * reply. The receiver calls Begin before handling and Reply after it.
 */
#include "platform/ui/SentMessage.h"

namespace platform::ui {

WindowMessageEvent::WindowMessageEvent(UINT nMsg, WPARAM wParam, LPARAM lParam,
                                       std::shared_ptr<platform::SendReply> pReply)
    : QEvent(EventType()),
      m_nMsg(nMsg),
      m_wParam(wParam),
      m_lParam(lParam),
      m_pReply(std::move(pReply)) {}

WindowMessageEvent::~WindowMessageEvent() {
  if (m_pReply) m_pReply->Complete(0);  // no effect when the handler already answered
}

// Registered once, on first use; the static's thread-safe initialization gives senders on
// different threads the same type.
QEvent::Type WindowMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool WindowMessageEvent::Begin() { return !m_pReply || m_pReply->Begin(); }

void WindowMessageEvent::Reply(LRESULT lResult) {
  if (m_pReply) m_pReply->Complete(lResult);
}

}  // namespace platform::ui
