// The controls of a dialog template: creation by window class, and lookup by item id.
#pragma once

#include "platform/ui/DialogUnits.h"

class QWidget;

namespace platform::ui {

// Creates the control of one template row as a child of dialog, placed in pixels; null when its
// window class is unknown.
QWidget* CreateDialogItem(const DialogItemTemplate& item, QWidget& dialog,
                          const DialogBaseUnits& units);

// The control with the item id nId among the direct children of dialog, or null.
QWidget* FindDialogItem(const QWidget& dialog, UINT nId);

}  // namespace platform::ui
