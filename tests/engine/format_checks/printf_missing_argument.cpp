// Log in C's conventions: a conversion without its argument.
// error: format '%d' expects a matching 'int' argument \[-Werror=format=\]
#include "engine/LogEngine.h"

void Use(CLogEngine& engine) {
#ifdef QUORINLOG_BAD_CALL
  engine.Log(LOGLEVEL_INFO, "%s %d", "x");
#else
  engine.Log(LOGLEVEL_INFO, "%s %d", "x", 1);
#endif
}
