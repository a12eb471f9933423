// The hand-off of one window message from another thread to the window's thread: the sender
// blocks until the window handled the message or the message was dropped with its window.
#pragma once

#include <memory>

#include <QEvent>

#include "platform/Types.h"
#include "platform/WindowMessage.h"

namespace platform::ui {

// A window message as a Qt event. With a reply it is a sent message: an event that Qt deletes
// undelivered (its window went away) answers 0, so the sender never waits for a dead window.
class WindowMessageEvent final : public QEvent {
 public:
  WindowMessageEvent(UINT nMsg, WPARAM wParam, LPARAM lParam,
                     std::shared_ptr<platform::SendReply> pReply = nullptr);
  ~WindowMessageEvent() override;

  static QEvent::Type EventType();

  UINT Message() const { return m_nMsg; }
  WPARAM WParam() const { return m_wParam; }
  LPARAM LParam() const { return m_lParam; }
  // False when the message must not be handled: its sender called it off.
  bool Begin();
  void Reply(LRESULT lResult);

 private:
  UINT m_nMsg;
  WPARAM m_wParam;
  LPARAM m_lParam;
  std::shared_ptr<platform::SendReply> m_pReply;
};

}  // namespace platform::ui
