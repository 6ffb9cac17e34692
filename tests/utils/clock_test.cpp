/*
 * Tests the elapsed-time clock and the wall-clock fields. The FakeClock fixture swaps in a
 * settable millisecond source so resets and counter wraps give exact numbers. The Clock tests use
 * the real source and compare against the local calendar.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "utils/clock.h"

namespace {
uint32_t fakeNow = 0;
uint32_t fakeMillis() { return fakeNow; }

struct FakeClock : testing::Test {
  void SetUp() override { ofSetMillisSource(fakeMillis); }
  // Passing nullptr puts the real source back, so the Clock tests below, which sleep for real,
  // don't read a frozen fake value.
  void TearDown() override { ofSetMillisSource(nullptr); }
};
}  // namespace

TEST_F(FakeClock, ElapsedAfterReset) {
  fakeNow = 1000;
  ofResetTimeBase();
  fakeNow = 2500;
  EXPECT_EQ(ofElapsedMillis(), 1500);
  EXPECT_EQ(ofElapsedSeconds(), 1.5f);
  EXPECT_EQ(ofSystemMillis(), 2500u);
}

TEST_F(FakeClock, ElapsedAcrossACounterWrap) {
  fakeNow = 0xFFFFFF00u;
  ofResetTimeBase();
  fakeNow = 0x00000100u;
  // From 0xFFFFFF00 the counter needs 256 ms to wrap to zero and 256 more to reach 0x100, so 512
  // is expected.
  EXPECT_EQ(ofElapsedMillis(), 512);
  EXPECT_EQ(ofElapsedSeconds(), 0.512f);
}

TEST_F(FakeClock, ElapsedTurnsNegativeAfterTwoToTheThirtyOneMillis) {
  fakeNow = 10;
  ofResetTimeBase();
  // Elapsed milliseconds are expected as a signed 32-bit value, so a gap of exactly 2^31 reads as
  // negative.
  fakeNow = 10u + 0x80000000u;
  EXPECT_LT(ofElapsedMillis(), 0);
  EXPECT_LT(ofElapsedSeconds(), 0.0f);
}

TEST(Clock, CountsFromStaticInitialisationAndAdvances) {
  const int before = ofElapsedMillis();
  EXPECT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(ofElapsedMillis() - before, 30);
  ofResetTimeBase();
  EXPECT_LT(ofElapsedMillis(), 30);
}

TEST(Clock, WallClockFields) {
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  localtime_r(&now, &fields);
  EXPECT_EQ(ofClockYear(), fields.tm_year + 1900);
  EXPECT_EQ(ofClockMonth(), fields.tm_mon + 1);
  EXPECT_EQ(ofClockDay(), fields.tm_mday);
  EXPECT_EQ(ofClockWeekday(), fields.tm_wday);
  EXPECT_GE(ofClockHour(), 0);
  EXPECT_LE(ofClockHour(), 23);
  EXPECT_LE(ofClockMinute(), 59);
  // The bound is 60 rather than 59 because tm_sec allows a leap second.
  EXPECT_LE(ofClockSecond(), 60);
}
