/*
 * Tests the seeded random draws and the mapping helpers. Draws are expected to be 15-bit
 * (0..32767) and to repeat after reseeding. seedGiving searches for a seed whose first draw is a
 * chosen value, so the range functions can be checked against exact draws. The Map tests fix
 * ofMap's direction and clamping, ofNextPowerOfTwo, and scalar helpers whose float results must
 * match a computation done in double and rounded once.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

#include "utils/random.h"

namespace {
// The first draw after seeding with seed.
int firstDraw(int seed) {
  ofSetRandomSeed(seed);
  return ofRandomDraw();
}

// A seed whose first draw is the wanted value (every value turns up within a few hundred
// thousand seeds).
int seedGiving(int draw) {
  // The search consumes draws and leaves the generator past the found seed's first draw, which is
  // why callers reseed with the result before using it.
  for (int seed = 0; seed < 2000000; ++seed)
    if (firstDraw(seed) == draw) return seed;
  // ADD_FAILURE marks the test failed but lets it carry on with seed 0.
  ADD_FAILURE() << "no seed draws " << draw;
  return 0;
}
}  // namespace

TEST(Random, DrawsCoverFifteenBitsUniformly) {
  ofSetRandomSeed(1234);
  int counts[8] = {};
  int lowest = 32767, highest = 0;
  for (int i = 0; i < 80000; ++i) {
    const int r = ofRandomDraw();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
    // Dividing by 4096 splits 0..32767 into eight equal bins, so 80000 draws should give about
    // 10000 in each, with 500 of slack.
    counts[r / 4096]++;
  }
  EXPECT_LT(lowest, 16);
  EXPECT_GT(highest, 32750);
  for (int c : counts) EXPECT_NEAR(c, 10000, 500);
}

TEST(Random, SeedingRepeatsTheSequence) {
  ofSetRandomSeed(42);
  const float a = ofRandomRange(0, 1000), b = ofRandomUnit(), c = ofRandomSignedUnit();
  ofSetRandomSeed(42);
  EXPECT_EQ(ofRandomRange(0, 1000), a);
  EXPECT_EQ(ofRandomUnit(), b);
  EXPECT_EQ(ofRandomSignedUnit(), c);
  EXPECT_NE(firstDraw(1), firstDraw(2));
}

TEST(Random, RangeValuesForKnownDraws) {
  struct Case {
    int draw;
    float a, b, expected;
  } cases[] = {
      {16384, 0, 1, 0.5f},
      {0, 0, 1, 0.0f},
      {32767, 0, 1000, 999.969482421875f},
      {32767, -100, 100, 99.993896484375f},
      {32767, 100, -100, 99.993896484375f},  // argument order does not matter
      {0, 600, 400, 400.0f},
  };
  for (const Case& c : cases) {
    ofSetRandomSeed(seedGiving(c.draw));
    EXPECT_EQ(ofRandomRange(c.a, c.b), c.expected) << c.draw << " " << c.a << " " << c.b;
  }
  ofSetRandomSeed(seedGiving(16384));
  EXPECT_EQ(ofRandomUnit(), 0.5f);
  ofSetRandomSeed(seedGiving(0));
  // Draw 0 gives -1, the bottom of the signed unit range.
  EXPECT_EQ(ofRandomSignedUnit(), -1.0f);
}

TEST(Random, RangeStaysOnTheHalfOpenGrid) {
  ofSetRandomSeed(7);
  for (int i = 0; i < 100000; ++i) {
    const float v = ofRandomRange(400, 600);
    ASSERT_GE(v, 400.0f);
    ASSERT_LT(v, 600.0f);
    // Values sit on steps of 200/32768, so (v − 400) / 200 × 32768 must be near a whole number.
    const double steps = (v - 400.0) / 200.0 * 32768.0;
    ASSERT_NEAR(steps, std::round(steps), 0.01) << v;
  }
}

TEST(Random, EqualBoundsMakeNoDraw) {
  ofSetRandomSeed(99);
  const int expected = ofRandomDraw();
  ofSetRandomSeed(99);
  // Equal bounds return the bound without consuming a draw, so the next draw is still the seed's
  // first.
  EXPECT_EQ(ofRandomRange(5, 5), 5.0f);
  EXPECT_EQ(ofRandomDraw(), expected);
}

TEST(Map, RisingFallingAndClamped) {
  EXPECT_EQ(ofMap(5, 0, 10, 0, 100, false), 50.0f);
  EXPECT_EQ(ofMap(15, 0, 10, 0, 100, false), 150.0f);
  EXPECT_EQ(ofMap(15, 0, 10, 0, 100, true), 100.0f);
  EXPECT_EQ(ofMap(-5, 0, 10, 0, 100, true), 0.0f);
  // With a falling output range, -5 lies half an input range below 0, so it maps to 100 + 50 = 150
  // when not clamped.
  EXPECT_EQ(ofMap(-5, 0, 10, 100, 0, false), 150.0f);
  EXPECT_EQ(ofMap(-5, 0, 10, 100, 0, true), 100.0f);
  EXPECT_EQ(ofMap(15, 0, 10, 100, 0, true), 0.0f);
  EXPECT_EQ(ofMap(2.5f, 0, 10, 100, 0, true), 75.0f);
  EXPECT_EQ(ofMap(5, 10, 0, 0, 100, false), 50.0f);  // falling input range
  // Input bounds exactly 2^-23 apart are not too close.
  EXPECT_EQ(ofMap(1.00000012f, 1, 1.00000012f, 10, 20, false), 20.0f);
}

TEST(Map, NextPowerOfTwo) {
  // Inputs of zero or below give 1, and exact powers of two give themselves.
  const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {128, 128},
                          {129, 256}, {8192, 8192}, {1 << 30, 1 << 30}};
  for (const auto& c : cases) EXPECT_EQ(ofNextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(Map, ScalarHelpers) {
  EXPECT_EQ(ofClampToRange(5, 0, 3), 3.0f);
  EXPECT_EQ(ofClampToRange(-1, 0, 3), 0.0f);
  EXPECT_EQ(ofNormalizeToUnit(15, 10, 20), 0.5f);
  EXPECT_EQ(ofNormalizeToUnit(25, 10, 20), 1.0f);
  EXPECT_EQ(ofNormalizeToUnit(5, 10, 20), 0.0f);
  // With equal bounds, 11 gives 1/0, which clamps to 1, while 10 gives 0/0, which stays NaN.
  EXPECT_EQ(ofNormalizeToUnit(11, 10, 10), 1.0f);
  EXPECT_TRUE(std::isnan(ofNormalizeToUnit(10, 10, 10)));
  EXPECT_EQ(ofInterpolate(2, 4, 0.25f), 2.5f);
  EXPECT_EQ(ofDistance2D(0, 0, 3, 4), 5.0f);
  EXPECT_EQ(ofDistanceSquared2D(0, 0, 3, 4), 25.0f);
  // Worked in double and rounded once: in float each of these lands one or two steps off.
  EXPECT_EQ(ofNormalizeToUnit(7.7633543f, -30.7378159f, 83.8389053f), 0.336029589f);
  EXPECT_EQ(ofInterpolate(-814.398376f, 36.3050537f, 0.73004055f), -193.350372f);
  EXPECT_EQ(ofDistanceSquared2D(-373.452942f, 370.439087f, 49.0963135f, -591.09552f), 1103096.62f);
  EXPECT_EQ(ofSignOf(-0.5f), -1);
  EXPECT_EQ(ofSignOf(0), 0);
  EXPECT_EQ(ofSignOf(2), 1);
  EXPECT_TRUE(ofIsWithin(3, 3, 4));
  EXPECT_TRUE(ofIsWithin(4, 3, 4));
  EXPECT_FALSE(ofIsWithin(4.5f, 3, 4));
  // EXPECT_FLOAT_EQ allows a few ulps, since pi is not exact in float.
  EXPECT_FLOAT_EQ(ofRadiansToDegrees(3.14159265f), 180.0f);
  EXPECT_FLOAT_EQ(ofDegreesToRadians(180), 3.14159265f);
}
