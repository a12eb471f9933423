// The Qt window of a CDialog: hands the OK and Cancel commands (Enter, Escape, the close box) to
// the dialog object. It never counts for Qt's quit on the last window closed.
#pragma once

#include <memory>

#include <QDialog>

#include "platform/ui/WindowGate.h"

class CDialog;

namespace platform::ui {

class DialogWidget final : public QDialog {
 public:
  // The commands reach pOwner through pGate, the gate of the dialog's window.
  DialogWidget(CDialog* pOwner, std::shared_ptr<WindowGate> pGate, QWidget* pParent,
               Qt::WindowFlags flags);

  // The object is going away on the window's thread; the commands fall back to Qt's own handling.
  // (From another thread the closed gate does that.)
  void ForgetOwner() { m_pOwner = nullptr; }

  void accept() override;
  void reject() override;

 protected:
  bool event(QEvent* pEvent) override;
  void keyPressEvent(QKeyEvent* pEvent) override;

 private:
  CDialog* m_pOwner;
  std::shared_ptr<WindowGate> m_pGate;
};

}  // namespace platform::ui
