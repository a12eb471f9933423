// The window's UTF-8 Printf forms in C's conventions, beside the wide ones, which stay as they
// were: a number where the coded form's format asks for a text.
// error: format '%s' expects argument of type 'char\*', but argument [0-9]+ has type 'int' \[-Werror=format=\]
#include <string>
#include <string_view>

#include "window/DlgLogWindow.h"

void Use(CDlgLogWindow& window) {
  window.Printf("%s connected on port %d\n", "server", 8080);
  window.Printf("%ls|%c|%lu", L"wide", 'c', 1ul);
  window.Printf(L"%s connected on port %d\n", L"server", 8080);
  window.Printf(LOGLEVEL_ERROR, L"order %d rejected", 17);
  window.Printf(CString(L"as it stands %d"));
  window.Printf(std::string_view("as it stands %d"));
  window.Printf(std::string("as it stands %d"));
  window.Print("{} {:x}", "typed", 255);
#ifdef QUORINLOG_BAD_CALL
  window.Printf(LOGLEVEL_ERROR, "order %s rejected", 17);
#else
  window.Printf(LOGLEVEL_ERROR, "order %d rejected", 17);
#endif
}
