#include "platform/ui/SentMessage.h"

namespace platform::ui {

bool SentMessageReply::Begin() {
  std::lock_guard lock(m_mtx);
  m_bBegun = !m_bDone;
  return m_bBegun;
}

void SentMessageReply::Abandon() {
  {
    std::lock_guard lock(m_mtx);
    if (m_bBegun || m_bDone) return;
    m_bDone = true;
  }
  m_cvDone.notify_all();
}

void SentMessageReply::Complete(LRESULT lResult) {
  {
    std::lock_guard lock(m_mtx);
    if (m_bDone) return;
    m_lResult = lResult;
    m_bDone = true;
  }
  m_cvDone.notify_all();
}

LRESULT SentMessageReply::Wait() {
  std::unique_lock lock(m_mtx);
  m_cvDone.wait(lock, [this] { return m_bDone; });
  return m_lResult;
}

WindowMessageEvent::WindowMessageEvent(UINT nMsg, WPARAM wParam, LPARAM lParam,
                                       std::shared_ptr<SentMessageReply> pReply)
    : QEvent(EventType()),
      m_nMsg(nMsg),
      m_wParam(wParam),
      m_lParam(lParam),
      m_pReply(std::move(pReply)) {}

WindowMessageEvent::~WindowMessageEvent() {
  if (m_pReply) m_pReply->Complete(0);  // no effect when the handler already answered
}

QEvent::Type WindowMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool WindowMessageEvent::Begin() { return !m_pReply || m_pReply->Begin(); }

void WindowMessageEvent::Reply(LRESULT lResult) {
  if (m_pReply) m_pReply->Complete(lResult);
}

}  // namespace platform::ui
