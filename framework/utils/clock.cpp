/*
 * Keeps a replaceable 32-bit millisecond source and a time base read from it, so elapsed time is a
 * wrap-safe signed difference; the wall-clock getters each read local time afresh.
 */
#include "utils/clock.h"

#include <chrono>
#include <ctime>

namespace {
uint32_t steadyMillis() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct {
  uint32_t (*source)() = steadyMillis;
  uint32_t timeBase = steadyMillis();  // set during static initialisation
} CLOCK;

// Casting the unsigned difference to signed survives a wrap: base 0xFFFFFF00 and counter 0x100
// give 512.
int signedSinceBase() { return static_cast<int32_t>(ofSystemMillis() - CLOCK.timeBase); }

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  // localtime_r fills the caller's struct rather than a shared static one.
  localtime_r(&now, &fields);
  return fields;
}
}  // namespace

uint32_t ofSystemMillis() { return CLOCK.source(); }

void ofSetMillisSource(uint32_t (*source)()) { CLOCK.source = source ? source : steadyMillis; }

void ofResetTimeBase() { CLOCK.timeBase = ofSystemMillis(); }

int ofElapsedMillis() { return signedSinceBase(); }

float ofElapsedSeconds() { return static_cast<float>(signedSinceBase() / 1000.0); }

int ofClockSecond() { return localNow().tm_sec; }
int ofClockMinute() { return localNow().tm_min; }
int ofClockHour() { return localNow().tm_hour; }
int ofClockDay() { return localNow().tm_mday; }
int ofClockMonth() { return localNow().tm_mon + 1; }
int ofClockYear() { return localNow().tm_year + 1900; }
int ofClockWeekday() { return localNow().tm_wday; }
