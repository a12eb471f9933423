// Log in C's conventions: a text where the format asks for a number.
// error: format '%d' expects argument of type 'int', but argument [0-9]+ has type 'const char\*' \[-Werror=format=\]
#include "engine/LogEngine.h"

void Use(CLogEngine& engine) {
  engine.Log(LOGLEVEL_INFO, "%s=%d %ls %5.2f %zu", "x", 5, L"wide", 2.5, sizeof(int));
#ifdef QUORINLOG_BAD_CALL
  engine.Log(LOGLEVEL_INFO, "%d", "text");
#else
  engine.Log(LOGLEVEL_INFO, "%s", "text");
#endif
}
