#pragma once
// Random numbers from one process-wide 15-bit generator, value mapping and scalar helpers.

// Uniform float in [min(a,b), max(a,b)) on a 1/32768 grid; a when a == b (no draw).
float ofRandomRange(float a, float b);
// Uniform float in [0, 1) in steps of 1/32768.
float ofRandomUnit();
// Uniform float in [-1, 1) in steps of 1/16384.
float ofRandomSignedUnit();
// Reseeds the generator; the same seed repeats the same draws.
void ofSetRandomSeed(int seed);
// Reseeds the generator from the millisecond tick count.
void ofSeedRandomFromClock();
// One raw draw, 0..32767 (what every random value above is made of).
int ofRandomDraw();

// Maps value from the input range to the output range, optionally clamped to the output range.
float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax,
            bool clamp);
// 1 for n <= 1, else the smallest power of two >= n (n at most 2^30).
int ofNextPowerOfTwo(int n);

// min if min > v, max if v > max, else v.
float ofClampToRange(float v, float min, float max);
// (v - min) / (max - min) limited to 0..1.
float ofNormalizeToUnit(float v, float min, float max);
// a + (b - a) * t.
float ofInterpolate(float a, float b, float t);
// Euclidean distance between two points.
float ofDistance2D(float x1, float y1, float x2, float y2);
// Squared distance between two points.
float ofDistanceSquared2D(float x1, float y1, float x2, float y2);
// 1, -1 or 0 by the sign of v.
int ofSignOf(float v);
// min <= v <= max.
bool ofIsWithin(float v, float min, float max);
// Radians to degrees.
float ofRadiansToDegrees(float v);
// Degrees to radians.
float ofDegreesToRadians(float v);
