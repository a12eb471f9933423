// The hand-off of one window message from another thread to the window's thread: the sender
// blocks until the window handled the message or the message was dropped with its window.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include <QEvent>

#include "platform/Types.h"
#include "platform/WindowMessage.h"

namespace platform::ui {

// The answer a blocked sender waits for.
class SentMessageReply final : public platform::PendingReply {
 public:
  // The window's thread, before it handles the message: false when the sender abandoned it.
  bool Begin();
  void Complete(LRESULT lResult);
  void Abandon() override;
  LRESULT Wait();

 private:
  std::mutex m_mtx;
  std::condition_variable m_cvDone;
  bool m_bBegun = false;
  bool m_bDone = false;
  LRESULT m_lResult = 0;
};

// A window message as a Qt event. With a reply it is a sent message: an event that Qt deletes
// undelivered (its window went away) answers 0, so the sender never waits for a dead window.
class WindowMessageEvent final : public QEvent {
 public:
  WindowMessageEvent(UINT nMsg, WPARAM wParam, LPARAM lParam,
                     std::shared_ptr<SentMessageReply> pReply = nullptr);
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
  std::shared_ptr<SentMessageReply> m_pReply;
};

}  // namespace platform::ui
