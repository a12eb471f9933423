#include "platform/ui/FocusTracker.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace platform::ui {
namespace {

QPointer<QWidget> g_pFocus;               // GUI thread only
QPointer<QApplication> g_pTrackedApp;

// The application keeps the connection's handler, whose code is ours: it is cut when this layer's
// statics go (the shared library unloaded, the process ending), so an application that outlives
// the library never calls into unmapped code.
struct FocusConnection {
  QMetaObject::Connection connection;
  ~FocusConnection() { QObject::disconnect(connection); }
};
FocusConnection g_focusConnection;

}  // namespace

void TrackFocus() {
  auto* pApp = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!pApp || pApp == g_pTrackedApp) return;
  g_pTrackedApp = pApp;
  g_pFocus = QApplication::focusWidget();
  QObject::disconnect(g_focusConnection.connection);
  g_focusConnection.connection = QObject::connect(
      pApp, &QApplication::focusChanged, pApp, [](QWidget*, QWidget* pNow) { g_pFocus = pNow; });
}

QWidget* FocusBeforeCurrentChange() { return g_pFocus.data(); }

}  // namespace platform::ui
