// The window's Print with {fmt} placeholders: a text where the placeholder asks for a number.
// error: invalid type specifier
#include "window/DlgLogWindow.h"

void Use(CDlgLogWindow& window) {
#ifdef QUORINLOG_BAD_CALL
  window.Print("{:d} items", "some");
#else
  window.Print("{} items", "some");
#endif
}
