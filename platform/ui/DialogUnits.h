// How a dialog template's dialog units become pixels: through the dialog font's average character
// size, a quarter of it across and an eighth of its height down. Kept apart from the templates
// themselves so that the installed headers include no Qt header.
#pragma once

#include <QFont>
#include <QRect>

#include "platform/ui/DialogTemplate.h"

namespace platform::ui {

struct DialogBaseUnits {
  int cxChar;  // average character width in pixels
  int cyChar;  // character height in pixels
};

QFont DialogFont(const DialogTemplate& dlgTemplate);
DialogBaseUnits BaseUnitsOf(const QFont& font);
// x and cx become pixels through cxChar / 4, y and cy through cyChar / 8, each rounded.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

}  // namespace platform::ui
