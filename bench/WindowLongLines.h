// The long-line case of the window display benchmark: a few very long lines, or a backlog of lines
// near the pane's display bound, printed into a fresh shown window while its thread runs its event
// loop. Reports the longest time the window's thread stayed away from the loop, from the first
// Printf until the pane has shown and painted the last line, and the memory the case added.
#pragma once

#include <cstddef>

#include "bench/WindowBenchSupport.h"

namespace bench {

struct LongLineCase {
  int nLines;          // printed in one go by one thread, each with its own line end
  std::size_t nChars;  // characters of each printed text
};

// Runs the case and prints its figures; a pane that never shows the last line misses the goal.
void RunLongLineCase(const WindowDirs& dirs, const LongLineCase& c);

}  // namespace bench
