#include "platform/ui/FocusTracker.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace platform::ui {
namespace {

QPointer<QWidget> g_pFocus;               // GUI thread only
QPointer<QApplication> g_pTrackedApp;

}  // namespace

void TrackFocus() {
  auto* pApp = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!pApp || pApp == g_pTrackedApp) return;
  g_pTrackedApp = pApp;
  g_pFocus = QApplication::focusWidget();
  QObject::connect(pApp, &QApplication::focusChanged, pApp,
                   [](QWidget*, QWidget* pNow) { g_pFocus = pNow; });
}

QWidget* FocusBeforeCurrentChange() { return g_pFocus.data(); }

}  // namespace platform::ui
