// The unit in which cores exchange memory.
#pragma once

#include <cstddef>

namespace platform {

// Atomics that different threads write live this far apart, so that one thread's write does not
// take another's cache line away.
inline constexpr std::size_t kCacheLineSize = 64;

}  // namespace platform
