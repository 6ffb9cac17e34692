// What ofSoundPlayer::queueFile refuses and what drops the queue (the joins of one rate are in
// gapless_test.cpp), files of any rate queued and heard in order with no call on the player, and
// the player's length, rate and position in seconds, right from the moment a file is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/output.h"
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
  const std::string missing = files.path("missing.wav");
  auto queue = [](ofSoundPlayer& p, const std::string& file) { EXPECT_FALSE(p.queueFile(file)) << file; };

  ofSoundPlayer p;
  EXPECT_EQ(captured(queue, p, second), "OF_ERROR: ofSoundPlayer: nothing loaded for " + second + " to follow\n");
  p.loadFile(first, false);
  EXPECT_EQ(captured(queue, p, missing), "OF_ERROR: ofSoundPlayer: Could not load sound file " + missing + "\n");
  EXPECT_EQ(p.getQueueLength(), 0);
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

// A sketch that queues its files and then calls nothing on the player: only the frame's sound
// step (ofSoundUpdate) runs, a frame at 30 fps being 1600 frames of the stepped output. Each file
// is a sine of its own pitch at 0.5, at its own rate, a few frames over 0.2 s, so that each plays
// through several frames with no call on the player.
TEST_F(Queue, FilesOfAnyRateFollowInOrderWithoutAGapWithNoCallOnThePlayer) {
  const std::vector<std::vector<int>> sequences = {{44100, 48000, 32000, 44100}, {48000, 48000, 48000, 48000}};
  const double pitches[] = {500, 1000, 1500, 750};
  for (const std::vector<int>& rates : sequences) {
    SCOPED_TRACE(::testing::PrintToString(rates));
    std::vector<std::string> paths;
    std::vector<double> joins = {0};  // output frame at which each file starts, and the end
    for (size_t i = 0; i < rates.size(); ++i) {
      const long frames = rates[i] / 5 + 7;
      paths.push_back(files.sine("part" + std::to_string(i) + ".wav", pitches[i], rates[i], 2, frames));
      joins.push_back(joins.back() + frames * 48000.0 / rates[i]);
    }
    ofSoundPlayer p;
    p.loadFile(paths[0], false);
    for (size_t i = 1; i < paths.size(); ++i) EXPECT_TRUE(p.queueFile(paths[i]));
    p.play();
    std::vector<float> heard;
    while (heard.size() / 2 < joins.back() + 3200) {
      const std::vector<float> frame = step(1600);
      heard.insert(heard.end(), frame.begin(), frame.end());
      ofSoundUpdate();
    }
    // In order: each file's stretch has its pitch (zero crossings of the left side, away from
    // the joins).
    for (size_t i = 0; i < paths.size(); ++i) {
      const size_t from = static_cast<size_t>(joins[i]) + 100, to = static_cast<size_t>(joins[i + 1]) - 100;
      int crossings = 0;
      for (size_t f = from + 1; f < to; ++f) crossings += (heard[2 * f - 2] < 0) != (heard[2 * f] < 0);
      EXPECT_NEAR(crossings * 48000.0 / 2 / (to - from), pitches[i], 15) << "file " << i;
    }
    // Without a gap: sound right to the last file's end, never a run of silence longer than a
    // zero crossing's, and silence after the end.
    size_t run = 0, longest = 0, last = 0;
    for (size_t f = 0; f < heard.size() / 2; ++f) {
      if (std::fabs(heard[2 * f]) > 0.05f) last = f;
      if (f + 24 >= joins.back()) continue;
      run = std::fabs(heard[2 * f]) < 0.01f ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 2u);
    EXPECT_NEAR(static_cast<double>(last), joins.back(), 24);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.getQueueLength(), 0);
    ofSoundCloseEngine();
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
