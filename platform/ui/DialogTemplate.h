// Dialog templates as data: the window, its font and its controls in dialog units, which become
// pixels through the dialog font's average character size (a quarter of it across, an eighth of
// its height down). Templates are registered by id and looked up when a dialog is created.
#pragma once

#include <span>

#include <QFont>
#include <QRect>

#include "platform/ui/UiTypes.h"

struct DialogItemTemplate {
  UINT nId;
  const wchar_t* szClass;  // "RichEdit20W"
  const wchar_t* szText;
  int x, y, cx, cy;  // dialog units
  DWORD dwStyle;
  DWORD dwExStyle;
};

struct DialogTemplate {
  UINT nId;
  int x, y, cx, cy;  // dialog units; cx and cy are the client area
  DWORD dwStyle;
  DWORD dwExStyle;
  const wchar_t* szCaption;
  int nPointSize;  // the font, used when dwStyle has DS_SETFONT
  int nWeight;     // 100 to 900, 400 regular; 0 regular too
  bool bItalic;
  int nCharSet;    // kept for the record: Qt picks fonts per script by itself
  const wchar_t* szTypeFace;  // "Fixedsys" stands for the system's fixed-pitch font
  std::span<const DialogItemTemplate> items;
};

namespace platform::ui {

// Makes the template available to CDialog::Create under its id. The template must stay alive;
// registering an id again replaces the entry.
void RegisterDialogTemplate(const DialogTemplate& dlgTemplate);
// Takes the template with the id out again, so nothing refers to it once its owner goes (a
// library being unloaded); an id that is not registered changes nothing.
void UnregisterDialogTemplate(UINT nId);
const DialogTemplate* FindDialogTemplate(UINT nId);

struct DialogBaseUnits {
  int cxChar;  // average character width in pixels
  int cyChar;  // character height in pixels
};

QFont DialogFont(const DialogTemplate& dlgTemplate);
DialogBaseUnits BaseUnitsOf(const QFont& font);
// x and cx become pixels through cxChar / 4, y and cy through cyChar / 8, each rounded.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

}  // namespace platform::ui
