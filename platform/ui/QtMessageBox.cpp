/*
 * Sends a message to standard error or to a modal box run on the application's thread. A caller
 * already on that thread waits for the answer; any other caller only posts the work.
 */
#include "platform/ui/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/MessageBox.h"

namespace platform::ui {
namespace {

bool NobodyCanAnswer() {
  const QString strPlatform = QGuiApplication::platformName();
  return strPlatform == u"offscreen" || strPlatform.startsWith(u"minimal");
}

void ShowModal(const QString& strText) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), strText,
                  QMessageBox::Ok);
  // Like the dialogs, it neither keeps the host's event loop running nor ends it when answered.
  box.setAttribute(Qt::WA_QuitOnClose, false);
  box.exec();
}

}  // namespace

void ShowMessageBoxOverQt(const CString& strText) {
  auto* pApp = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The cast also gives null for an application object that cannot show widgets.
  if (!pApp || NobodyCanAnswer()) {
    platform::WriteMessageToStderr(strText);
    return;
  }
  const QString strQtText = QString::fromStdWString(strText);
  if (QThread::currentThread() == pApp->thread()) {
    ShowModal(strQtText);
  } else {
    // The lambda holds its own copy, since strText may be gone when it runs.
    QMetaObject::invokeMethod(pApp, [strQtText] { ShowModal(strQtText); }, Qt::QueuedConnection);
  }
}

}  // namespace platform::ui
