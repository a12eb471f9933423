// A string literal alone picks the format form, not the text form, so its conversions are
// checked: this one has no argument for its conversion.
// error: format '%d' expects a matching 'int' argument \[-Werror=format=\]
#include "window/DlgLogWindow.h"

void Use(CDlgLogWindow& window) {
#ifdef QUORINLOG_BAD_CALL
  window.Printf("%d items");
#else
  window.Printf("no items");
#endif
}
