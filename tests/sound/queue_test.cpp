// What ofSoundPlayer::queueFile refuses and what drops the queue (the joins themselves are in
// gapless_test.cpp), and the player's length, rate and position in seconds, right from the moment
// a file is loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/player.h"
#include "support/sound_files.h"

namespace {
constexpr int block = 1000;

std::string captured(void (*run)(ofSoundPlayer&, const std::string&), ofSoundPlayer& p, const std::string& file) {
  testing::internal::CaptureStdout();
  run(p, file);
  return testing::internal::GetCapturedStdout();
}

int channelsPlaying() {
  int n = -1;
  ofAudioSystemGetChannelsPlaying(soundEngine.system, &n);
  return n;
}
}  // namespace

class Queue : public SteppedSound {};

TEST_F(Queue, WhatIsNotQueuedSaysWhyAndStoppingOrLoadingDropsTheQueue) {
  const std::string first = files.sine("a.wav", 1000, 44100, 2, 44100);
  const std::string second = files.sine("b.wav", 1000, 44100, 2, 44100);
  const std::string other = files.sine("c.wav", 1000, 48000, 2, 48000);
  const std::string missing = files.path("missing.wav");
  auto queue = [](ofSoundPlayer& p, const std::string& file) { EXPECT_FALSE(p.queueFile(file)) << file; };

  ofSoundPlayer p;
  EXPECT_EQ(captured(queue, p, second), "OF_ERROR: ofSoundPlayer: nothing loaded for " + second + " to follow\n");
  p.loadFile(first, false);
  EXPECT_EQ(captured(queue, p, missing), "OF_ERROR: ofSoundPlayer: Could not load sound file " + missing + "\n");
  EXPECT_EQ(captured(queue, p, other),
            "OF_ERROR: ofSoundPlayer: " + other + " is at 48000 Hz and cannot follow 44100 Hz without a gap\n");
  EXPECT_EQ(p.getQueueLength(), 0);

  // Refused after the last one queued too, which is what the file would follow.
  EXPECT_TRUE(p.queueFile(second));
  EXPECT_FALSE(p.queueFile(other));
  EXPECT_EQ(p.getQueueLength(), 1);
  p.unloadFile();

  for (void (*drop)(ofSoundPlayer&, const std::string&) :
       {+[](ofSoundPlayer& q, const std::string&) { q.stop(); },
        +[](ofSoundPlayer& q, const std::string& f) { q.loadFile(f, false); },
        +[](ofSoundPlayer& q, const std::string&) { q.unloadFile(); },
        +[](ofSoundPlayer&, const std::string&) { ofSoundHaltAll(); }}) {
    if (!p.loaded) p.loadFile(first, false);
    p.play();
    EXPECT_TRUE(p.queueFile(second));
    EXPECT_TRUE(p.queueFile(second));
    step(block);
    EXPECT_EQ(p.getQueueLength(), 2);
    drop(p, first);
    EXPECT_EQ(p.getQueueLength(), 0);
    // Nothing follows: the player's sound plays out alone (or nothing plays at all).
    if (p.loaded) p.play();
    step(48000 + block);  // the 44.1 kHz second's length at 48 kHz, and a little more
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(channelsPlaying(), 0);
  }
}

TEST_F(Queue, LengthRateAndPositionInSecondsAreRightFromTheMomentOfLoading) {
  struct Case {
    int rate;
    long frames;
  } cases[] = {{48000, 48000 * 3 + 7}, {44100, 44100 * 3 + 7}};
  for (const Case& c : cases) {
    const std::string file = files.sine("tone" + std::to_string(c.rate) + ".wav", 1000, c.rate, 2, c.frames);
    for (bool streamed : {false, true}) {
      SCOPED_TRACE(std::to_string(c.rate) + (streamed ? " Hz, streamed" : " Hz"));
      ofSoundPlayer p;
      EXPECT_EQ(p.getSampleRate(), 0);
      EXPECT_EQ(p.getDurationSeconds(), 0.0);
      p.loadFile(file, streamed);
      EXPECT_EQ(p.getSampleRate(), c.rate);
      EXPECT_DOUBLE_EQ(p.getDurationSeconds(), static_cast<double>(c.frames) / c.rate);
      EXPECT_EQ(p.getPositionSeconds(), 0.0);
      EXPECT_EQ(p.internalFrequency, 44100.0f);  // the channel's, read back by play
      p.play();
      EXPECT_EQ(p.internalFrequency, static_cast<float>(c.rate));
      step(48000 / 2);
      EXPECT_NEAR(p.getPositionSeconds(), 0.5, 2.0 / c.rate);
      p.setSpeed(2);
      step(48000 / 2);
      EXPECT_NEAR(p.getPositionSeconds(), 1.5, 0.01);  // seconds of the sound, not of the clock
      p.stop();
      EXPECT_EQ(p.getPositionSeconds(), 0.0);
      EXPECT_DOUBLE_EQ(p.getDurationSeconds(), static_cast<double>(c.frames) / c.rate);
      p.unloadFile();
      EXPECT_EQ(p.getSampleRate(), 0);
      EXPECT_EQ(p.getDurationSeconds(), 0.0);
    }
  }
}

TEST_F(Queue, SeekingPastTheEndSkipsToTheNextFile) {
  const std::string first = files.sine("a.wav", 1000, 48000, 2, 48000);
  const std::string second = files.sine("b.wav", 1000, 48000, 2, 96000);
  ofSoundPlayer p;
  p.loadFile(first, false);
  EXPECT_TRUE(p.queueFile(second));
  p.play();
  step(1000);
  p.setPosition(1.5f);
  step(1000);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.lengthSamples, 96000u);
  EXPECT_EQ(p.getQueueLength(), 0);
  EXPECT_NEAR(p.getPositionSeconds(), 1000.0 / 48000, 1e-9);
}

TEST_F(Queue, PlayingAgainStartsOverWithTheQueueAfterItOnOneChannel) {
  const std::string first = files.sine("a.wav", 1000, 48000, 2, 48000);
  const std::string second = files.sine("b.wav", 1000, 48000, 2, 48000);
  ofSoundPlayer p;
  p.loadFile(first, false);
  p.setOverlapping(true);
  EXPECT_TRUE(p.queueFile(second));
  p.play();
  step(block);
  p.play();
  EXPECT_EQ(channelsPlaying(), 1);
  step(48000 + block);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.getQueueLength(), 0);
  EXPECT_EQ(channelsPlaying(), 1);
  step(48000);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(channelsPlaying(), 0);
}
