#pragma once
// Durations as people read them on a clock.
#include <string>

// seconds as m:ss, or h:mm:ss from an hour on, rounded to the nearest whole second; with
// tenths, rounded to the nearest tenth and followed by it (m:ss.t). Below zero reads as zero.
std::string ofClockText(double seconds, bool tenths = false);
