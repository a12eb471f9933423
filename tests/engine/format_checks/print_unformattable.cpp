// Print with {fmt} placeholders: an argument of a type that has no formatter. The right call
// gives the type one.
// error: fallback_formatter<.*>::fallback_formatter\(\)|Cannot format an argument
#include "engine/LogEngine.h"

struct Point {
  int x;
  int y;
};

#ifndef QUORINLOG_BAD_CALL
template <>
struct fmt::formatter<Point> : fmt::formatter<int> {
  auto format(const Point& point, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "({}, {})", point.x, point.y);
  }
};
#endif

void Use(CLogEngine& engine) { engine.Print(LOGLEVEL_INFO, "at {}", Point{1, 2}); }
