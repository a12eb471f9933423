// The Qt window of a CDialog: hands the OK and Cancel commands (Enter, Escape, the close box) to
// the dialog object. It never counts for Qt's quit on the last window closed.
#pragma once

#include <QDialog>

class CDialog;

namespace platform::ui {

class DialogWidget final : public QDialog {
 public:
  DialogWidget(CDialog* pOwner, QWidget* pParent, Qt::WindowFlags flags);

  // The object is going away; the commands fall back to Qt's own handling.
  void ForgetOwner() { m_pOwner = nullptr; }

  void accept() override;
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* pEvent) override;

 private:
  CDialog* m_pOwner;
};

}  // namespace platform::ui
