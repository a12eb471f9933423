// The moment a wait with a time limit gives up.
#pragma once

#include <chrono>

namespace platform {

// Now plus timeout; a limit too far off to add to the clock (milliseconds::max(), "for ever")
// gives the clock's last moment instead of an overflow.
inline std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
  const auto now = std::chrono::steady_clock::now();
  const auto room = std::chrono::steady_clock::time_point::max() - now;
  return timeout < std::chrono::duration_cast<std::chrono::milliseconds>(room)
             ? now + timeout
             : std::chrono::steady_clock::time_point::max();
}

}  // namespace platform
