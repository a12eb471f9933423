// The local wall-clock time to the millisecond.
#pragma once

#include <ctime>

#include "platform/Types.h"

namespace platform {

SYSTEMTIME GetLocalTime();

// The local time of one instant; GetLocalTime is this of the current real-time clock.
SYSTEMTIME ToLocalTime(const timespec& ts);

}  // namespace platform
