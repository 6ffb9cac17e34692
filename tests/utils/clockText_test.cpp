/*
 * Checks ofClockText against a table. Negative times show as zero, and seconds round to the
 * nearest whole or tenth with the carry reaching the minutes (59.96 with tenths gives 1:00.0).
 * Hours appear only from 3600 seconds on.
 */
#include <gtest/gtest.h>

#include "utils/clockText.h"

TEST(ClockText, WholeSecondsAndTenthsAsAClockShowsThem) {
  const struct {
    double seconds;
    bool tenths;
    const char* text;
  } cases[] = {
      {0, false, "0:00"},      {-3, false, "0:00"},         {59.4, false, "0:59"},
      {59.5, false, "1:00"},   {3599.4, false, "59:59"},    {3600, false, "1:00:00"},
      {4000, false, "1:06:40"}, {12.34, true, "0:12.3"},    {59.96, true, "1:00.0"},
      {3725.25, true, "1:02:05.3"}, {-1, true, "0:00.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ofClockText(c.seconds, c.tenths), c.text) << c.seconds;
}
