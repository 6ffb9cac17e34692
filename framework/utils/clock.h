#pragma once
// Time base (milliseconds since the run started) and wall-clock getters.
#include <cstdint>

// Restarts elapsed time from now.
void ofResetTimeBase();
// Milliseconds since the time base, as a signed 32-bit difference (right across a counter wrap).
int ofElapsedMillis();
// The same difference in seconds.
float ofElapsedSeconds();
// The system millisecond counter: monotonic, unsigned 32-bit, wraps modulo 2^32.
uint32_t ofSystemMillis();
// Replaces the millisecond counter's source (tests use it to reach a wrap); nullptr restores the clock.
void ofSetMillisSource(uint32_t (*source)());

// Local wall-clock fields, read afresh on every call.
int ofClockSecond();   // 0..59
int ofClockMinute();   // 0..59
int ofClockHour();     // 0..23
int ofClockDay();      // 1..31
int ofClockMonth();    // 1..12
int ofClockYear();     // full year
int ofClockWeekday();  // 0..6, Sunday = 0
