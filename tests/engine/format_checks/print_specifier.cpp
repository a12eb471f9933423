// Print with {fmt} placeholders: a text where the placeholder asks for a number.
// error: invalid type specifier
#include "engine/LogEngine.h"

void Use(CLogEngine& engine) {
  engine.Print(LOGLEVEL_INFO, "{}={:d} {:>5} {:.2f}", "x", 5, std::string("s"), 2.5);
#ifdef QUORINLOG_BAD_CALL
  engine.Print(LOGLEVEL_INFO, "{:d}", "text");
#else
  engine.Print(LOGLEVEL_INFO, "{}", "text");
#endif
}
