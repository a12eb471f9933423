#include "platform/ui/ToolWindow.h"

#include <QEvent>
#include <QWindow>

namespace platform::ui {

ToolWindowLink::ToolWindowLink(QWidget* pTool, QWidget* pHost)
    : QObject(pTool), m_pTool(pTool), m_pHostWindow(pHost->window()) {
  m_pTool->installEventFilter(this);
  if (m_pHostWindow != m_pTool) m_pHostWindow->installEventFilter(this);
  FollowHost();
}

Qt::WindowFlags ToolWindowLink::ToolFlags(Qt::WindowFlags flags) {
  return (flags & ~Qt::WindowType_Mask) | Qt::Tool;
}

void ToolWindowLink::FollowHost() {
  // A widget placed inside another one has no window of its own; nor has one that was never
  // shown. Each gets its transient parent when it next shows as a window.
  QWindow* pOurs = m_pTool->isWindow() ? m_pTool->windowHandle() : nullptr;
  QWindow* pHost = m_pHostWindow ? m_pHostWindow->windowHandle() : nullptr;
  if (pOurs && pHost && pHost != pOurs && pOurs->transientParent() != pHost) {
    pOurs->setTransientParent(pHost);
  }
}

bool ToolWindowLink::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched == m_pTool) {
    switch (pEvent->type()) {
      case QEvent::ParentChange:
        // Taken out of a host's container (a dock) it is a window again, and Qt makes that a
        // plain one: it becomes the tool window it was. Qt sends no second ParentChange for this,
        // as the parent stays.
        if (m_pTool->isWindow() && m_pTool->windowType() != Qt::Tool) {
          m_pTool->setWindowFlags(ToolFlags(m_pTool->windowFlags()));
        }
        break;
      case QEvent::Show:
        // Sent before the window itself shows, so the window system learns its place in time.
        FollowHost();
        break;
      default:
        break;
    }
    return false;
  }
  if (pWatched != m_pHostWindow) return false;
  switch (pEvent->type()) {
    case QEvent::Show:
      FollowHost();  // the host's window may have been made, or made anew, just now
      break;
    case QEvent::Hide:
      // Hidden, closed, or minimized (Qt sends a window that becomes minimized a hide event of
      // its own): ours goes too, and stays hidden until it is shown again, not when the host's
      // window comes back.
      if (m_pTool->isWindow()) m_pTool->hide();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace platform::ui
