#include "platform/ui/DialogWidget.h"

#include <utility>

#include <QKeyEvent>

#include "platform/ui/Dialog.h"

namespace platform::ui {

DialogWidget::DialogWidget(CDialog* pOwner, std::shared_ptr<WindowGate> pGate, QWidget* pParent,
                           Qt::WindowFlags flags)
    : QDialog(pParent, flags), m_pOwner(pOwner), m_pGate(std::move(pGate)) {
  // The host's own windows decide when its event loop ends, as they would without us: a dialog of
  // ours that is showing must not keep the loop running after the host's last window closed, and
  // closing one (which only hides it) must not end the loop of a host that has no other window.
  setAttribute(Qt::WA_QuitOnClose, false);
}

void DialogWidget::accept() {
  const WindowGate::Pass pass(*m_pGate);
  if (pass && m_pOwner) {
    m_pOwner->OnOK();
  } else {
    QDialog::accept();
  }
}

void DialogWidget::reject() {
  const WindowGate::Pass pass(*m_pGate);
  if (pass && m_pOwner) {
    m_pOwner->OnCancel();
  } else {
    QDialog::reject();
  }
}

bool DialogWidget::event(QEvent* pEvent) {
  if (pEvent->type() == QEvent::ParentChange && !isWindow() && isHidden()) {
    // Placed inside a host's widget (a dock, a layout): a hiding of its own as a window (its time
    // ran out, its close box) does not carry over; it shows whenever that widget does.
    show();
  }
  return QDialog::event(pEvent);
}

void DialogWidget::keyPressEvent(QKeyEvent* pEvent) {
  // Without push buttons Qt does nothing on Enter; a dialog's default command is OK.
  const bool bEnter = pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter;
  if (bEnter && (pEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    accept();
    return;
  }
  QDialog::keyPressEvent(pEvent);
}

}  // namespace platform::ui
