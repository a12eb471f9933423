/*
 * Turns a template row into a child widget and finds that widget again later. Creation picks the
 * widget from the window class, then stamps the row's id on it as a dynamic property; lookup
 * compares that same property, so the two halves meet only through the shared property name.
 */
#include "platform/ui/DialogItems.h"
#include "platform/ui/DialogUnits.h"

#include <QVariant>
#include <QWidget>

#include "platform/ui/RichEditWidget.h"
#include "platform/ui/Styles.h"

namespace platform::ui {
namespace {

constexpr const char* kItemIdProperty = "quorinlog.dialogItemId";

QWidget* CreateControl(const DialogItemTemplate& item, QWidget& dialog) {
  const QString strClass = QString::fromWCharArray(item.szClass ? item.szClass : L"");
  if (strClass.compare(u"RichEdit20W", Qt::CaseInsensitive) == 0) {
    auto* pEdit = new RichEditWidget(item.dwStyle, &dialog);
    if (item.szText && *item.szText) pEdit->setPlainText(QString::fromWCharArray(item.szText));
    return pEdit;
  }
  return nullptr;
}

}  // namespace

QWidget* CreateDialogItem(const DialogItemTemplate& item, QWidget& dialog,
                          const DialogBaseUnits& units) {
  QWidget* pControl = CreateControl(item, dialog);
  if (!pControl) return nullptr;
  pControl->setProperty(kItemIdProperty, item.nId);
  pControl->setGeometry(DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy));
  // A child hidden explicitly stays hidden when the dialog is shown.
  pControl->setVisible(item.dwStyle & WS_VISIBLE);
  return pControl;
}

QWidget* FindDialogItem(const QWidget& dialog, UINT nId) {
  for (QWidget* pChild : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QVariant id = pChild->property(kItemIdProperty);
    // A child without the property reads as 0, so validity is tested first.
    if (id.isValid() && id.toUInt() == nId) return pChild;
  }
  return nullptr;
}

}  // namespace platform::ui
