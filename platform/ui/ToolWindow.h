// A window of ours made a tool window of a host's window: kept above it (its transient parent),
// out of the task bar (Qt::Tool), and hidden when the host's window is hidden or minimized. The
// host's widgets never own it, so that a host that deletes its window leaves ours alone.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform::ui {

class ToolWindowLink final : public QObject {
 public:
  // pTool: a window of ours, whose child the link becomes, so that it goes with it. pHost: any
  // widget of the host's, on the same thread; pTool becomes a tool window of pHost's window.
  ToolWindowLink(QWidget* pTool, QWidget* pHost);

  // flags with their window type made the tool window's; the hints stay.
  static Qt::WindowFlags ToolFlags(Qt::WindowFlags flags);

 protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

 private:
  // Makes the host's window the transient parent of ours, where both have one.
  void FollowHost();

  QWidget* m_pTool;
  QPointer<QWidget> m_pHostWindow;  // goes null when the host deletes it
};

}  // namespace platform::ui
