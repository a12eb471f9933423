// Print with {fmt} placeholders: a placeholder without its argument.
// error: argument not found
#include "engine/LogEngine.h"

void Use(CLogEngine& engine) {
#ifdef QUORINLOG_BAD_CALL
  engine.Print(LOGLEVEL_INFO, "{} {}", 1);
#else
  engine.Print(LOGLEVEL_INFO, "{} {}", 1, 2);
#endif
}
