#include "platform/LocalTime.h"

namespace platform {

SYSTEMTIME ToLocalTime(const timespec& ts) {
  // localtime_r is costly next to the rest of a log call, and every call within one second gives
  // the same broken-down time: each thread keeps the last second it converted.
  thread_local time_t cachedSecond = -1;
  thread_local std::tm cachedTm{};
  if (ts.tv_sec != cachedSecond) {
    if (localtime_r(&ts.tv_sec, &cachedTm) == nullptr) cachedTm = std::tm{};
    cachedSecond = ts.tv_sec;
  }
  SYSTEMTIME st;
  st.wYear = static_cast<std::uint16_t>(cachedTm.tm_year + 1900);
  st.wMonth = static_cast<std::uint16_t>(cachedTm.tm_mon + 1);
  st.wDayOfWeek = static_cast<std::uint16_t>(cachedTm.tm_wday);
  st.wDay = static_cast<std::uint16_t>(cachedTm.tm_mday);
  st.wHour = static_cast<std::uint16_t>(cachedTm.tm_hour);
  st.wMinute = static_cast<std::uint16_t>(cachedTm.tm_min);
  // A leap second (tm_sec 60) is shown as the last second of its minute.
  st.wSecond = static_cast<std::uint16_t>(cachedTm.tm_sec > 59 ? 59 : cachedTm.tm_sec);
  st.wMilliseconds = static_cast<std::uint16_t>(ts.tv_nsec / 1000000);
  return st;
}

SYSTEMTIME GetLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ToLocalTime(ts);
}

}  // namespace platform
