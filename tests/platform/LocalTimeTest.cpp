/*
 * Checks the conversion of a timespec to a SYSTEMTIME against localtime_r, and that a later call
 * with another second gets its own result.
 */
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalTime, BreaksDownTheInstantInLocalTime) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Milliseconds are cut, not rounded: 987654321 ns must give 987 and not 988.
  ts.tv_nsec = 987654321;
  std::tm tm{};
  ASSERT_NE(localtime_r(&ts.tv_sec, &tm), nullptr);
  const SYSTEMTIME st = platform::ToLocalTime(ts);
  // A tm counts years from 1900 and months from 0, hence the offsets.
  EXPECT_EQ(st.wYear, tm.tm_year + 1900);
  EXPECT_EQ(st.wMonth, tm.tm_mon + 1);
  EXPECT_EQ(st.wDayOfWeek, tm.tm_wday);
  EXPECT_EQ(st.wDay, tm.tm_mday);
  EXPECT_EQ(st.wHour, tm.tm_hour);
  EXPECT_EQ(st.wMinute, tm.tm_min);
  EXPECT_EQ(st.wSecond, tm.tm_sec);
  EXPECT_EQ(st.wMilliseconds, 987);
}

TEST(LocalTime, EachSecondIsConvertedAfresh) {
  // The per-thread cache must not hand out the previous second.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const SYSTEMTIME stFirst = platform::ToLocalTime(ts);
  ts.tv_sec += 3600 * 24;
  const SYSTEMTIME stNextDay = platform::ToLocalTime(ts);
  EXPECT_NE(stFirst.wDayOfWeek, stNextDay.wDayOfWeek);
}

}  // namespace
