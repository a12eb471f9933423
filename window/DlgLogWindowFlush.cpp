// What the host may ask of the log window's engine directly: its drop count, a flush of the log
// file, and the flush at a fatal signal.
#include "window/DlgLogWindow.h"

std::uint64_t CDlgLogWindow::GetDroppedCount() const { return m_LogEngine.GetDroppedCount(); }

bool CDlgLogWindow::Flush(std::chrono::milliseconds timeout) {
  // Without a log file nothing printed is on the disk, whatever the other outputs have done.
  return m_bLogFileOpen.load(std::memory_order_acquire) && m_LogEngine.Flush(timeout);
}

bool CDlgLogWindow::SetCrashFlush(bool bOn) { return m_LogEngine.SetCrashFlush(bOn); }
