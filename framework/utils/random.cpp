/*
 * Keeps one process-wide xorshift64* generator that ofRandomDraw advances and that every random
 * helper here reads through, so a seed set with ofSetRandomSeed fixes all later draws from any
 * caller. The float helpers divide a 15-bit draw by 32768, so their values sit on a fixed grid and
 * never reach the upper bound. The remaining helpers keep no state, work in double and round to
 * float once on return.
 */
#include "utils/random.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "utils/clock.h"
#include "utils/log.h"

namespace {
// xorshift64* state; the top 15 bits of each output make one draw.
struct {
  uint64_t state = 0x9E3779B97F4A7C15ull;
} RNG;

uint64_t scramble(uint64_t x) {  // splitmix64 finaliser: any seed, 0 included, gives a good state
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  // A zero state would stay zero under the shifts and xors of ofRandomDraw, so it is replaced by
  // 1.
  return x ? x : 1;
}
}  // namespace

int ofRandomDraw() {
  uint64_t x = RNG.state;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  RNG.state = x;
  // Shifting the 64-bit product right by 49 keeps its top 15 bits, so results run 0..32767.
  return static_cast<int>((x * 0x2545F4914F6CDD1Dull) >> 49);
}

// The uint32_t cast keeps negative seeds distinct as well: -1 becomes 4294967295 before
// scrambling.
void ofSetRandomSeed(int seed) { RNG.state = scramble(static_cast<uint32_t>(seed)); }

// Two calls within the same millisecond give the same seed and so the same draws.
void ofSeedRandomFromClock() { ofSetRandomSeed(static_cast<int>(ofSystemMillis())); }

float ofRandomRange(float a, float b) {
  if (a == b) return a;
  const double lo = a < b ? a : b;
  const double hi = a < b ? b : a;
  // Example: a=5, b=2 swaps to lo=2, hi=5; a draw of 16384 gives 2 + 3 * 0.5 = 3.5.
  return static_cast<float>(lo + (hi - lo) * ofRandomDraw() / 32768.0);
}

float ofRandomUnit() { return static_cast<float>(ofRandomDraw() / 32768.0); }

float ofRandomSignedUnit() { return static_cast<float>(ofRandomDraw() / 32768.0 * 2.0 - 1.0); }

float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax,
            bool clamp) {
  // The float epsilon exactly (2^-23): a difference of just that still maps.
  if (std::fabs(static_cast<double>(inputMin) - inputMax) < std::numeric_limits<float>::epsilon()) {
    ofLogMessage(OF_WARNING, "ofMap: avoiding possible divide by zero, check inputMin and inputMax\n");
    return outputMin;
  }
  const double out = static_cast<double>(outputMin) + (static_cast<double>(value) - inputMin) /
                                                          (static_cast<double>(inputMax) - inputMin) *
                                                          (static_cast<double>(outputMax) - outputMin);
  if (!clamp) return static_cast<float>(out);
  // Reversed outputs, e.g. 200..100 with value 12 on 0..10, give 80, which clamps to 100.
  if (outputMax < outputMin) {
    if (out < outputMax) return outputMax;
    if (out > outputMin) return outputMin;
  } else {
    if (out > outputMax) return outputMax;
    if (out < outputMin) return outputMin;
  }
  return static_cast<float>(out);
}

int ofNextPowerOfTwo(int n) {
  if (n <= 1) return 1;
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

float ofClampToRange(float v, float min, float max) { return min > v ? min : (v > max ? max : v); }

float ofNormalizeToUnit(float v, float min, float max) {
  const double q = (static_cast<double>(v) - min) / (static_cast<double>(max) - min);
  return q < 0 ? 0.0f : (q > 1 ? 1.0f : static_cast<float>(q));
}

float ofInterpolate(float a, float b, float t) {
  return static_cast<float>(a + (static_cast<double>(b) - a) * t);
}

float ofDistanceSquared2D(float x1, float y1, float x2, float y2) {
  const double dx = static_cast<double>(x1) - x2;
  const double dy = static_cast<double>(y1) - y2;
  return static_cast<float>(dx * dx + dy * dy);
}

float ofDistance2D(float x1, float y1, float x2, float y2) {
  const double dx = static_cast<double>(x1) - x2;
  const double dy = static_cast<double>(y1) - y2;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

int ofSignOf(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

bool ofIsWithin(float v, float min, float max) { return min <= v && v <= max; }

float ofRadiansToDegrees(float v) { return static_cast<float>(v * 57.29577951308232); }

float ofDegreesToRadians(float v) { return static_cast<float>(v * 0.017453292519943295); }
