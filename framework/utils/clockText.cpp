/*
 * Formats a duration by rounding to whole units first, then splitting them into clock fields.
 */
#include "utils/clockText.h"

#include <cmath>
#include <cstdio>

std::string ofClockText(double seconds, bool tenths) {
  // With tenths, 59.96 s gives 600 units and s = 60, so the text is "1:00.0".
  const long units = seconds > 0 ? std::lround(seconds * (tenths ? 10 : 1)) : 0;
  const long s = tenths ? units / 10 : units;
  char text[40];
  int n = s >= 3600 ? std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60)
                    : std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  if (tenths) std::snprintf(text + n, sizeof text - n, ".%ld", units % 10);
  return text;
}
