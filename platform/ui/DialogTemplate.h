// Dialog templates as data: the window, its font and its controls in dialog units (which become
// pixels as platform/ui/DialogUnits.h says). Templates are registered by id and looked up when a
// dialog is created.
#pragma once

#include <span>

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

}  // namespace platform::ui
