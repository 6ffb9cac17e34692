// Files queued on a player (ofSoundPlayer::queueFile) follow its sound one after another without a
// gap, in order, and the player follows what is heard: its title, its queue length. Its length,
// rate and position in seconds are right from the moment a file is loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/player.h"
#include "support/sound_files.h"

namespace {
constexpr int parts = 4;  // the sound loaded and three queued
constexpr int block = 1000;

std::string captured(void (*run)(ofSoundPlayer&, const std::string&), ofSoundPlayer& p, const std::string& file) {
  testing::internal::CaptureStdout();
  run(p, file);
  return testing::internal::GetCapturedStdout();
}
}  // namespace

class Queue : public SteppedSound {
 protected:
  // A sine (1000 Hz, 0.5) as one file and cut at sample boundaries into `parts` files, each
  // titled "Part i".
  std::vector<std::string> split(int rate, long partFrames) {
    files.sine("whole.wav", 1000, rate, 2, partFrames * parts);
    std::vector<std::string> out;
    for (int i = 0; i < parts; ++i) {
      const std::string cut = files.path("cut" + std::to_string(i) + ".wav");
      const std::string part = files.path("part" + std::to_string(i) + ".wav");
      SoundFiles::run("sox '" + files.path("whole.wav") + "' '" + cut + "' trim " + std::to_string(i * partFrames) +
                      "s " + std::to_string(partFrames) + "s");
      SoundFiles::run("ffmpeg -nostdin -v error -y -i '" + cut + "' -c:a copy -metadata title='Part " +
                      std::to_string(i) + "' '" + part + "'");
      out.push_back(part);
    }
    return out;
  }
};

TEST_F(Queue, ThreeQueuedFilesFollowInOrderWithoutAGapAndThePlayerFollowsWhatIsHeard) {
  for (int rate : {48000, 44100}) {  // straight through, and through the resampler
    SCOPED_TRACE(rate);
    const long partFrames = rate * 3 / 10 + 17;
    const std::vector<std::string> paths = split(rate, partFrames);
    const size_t frames = static_cast<size_t>(std::llround(partFrames * parts * 48000.0 / rate));
    std::vector<float> reference;
    {
      ofSoundPlayer whole;
      whole.loadFile(files.path("whole.wav"), false);
      whole.play();
      reference = step(static_cast<int>(frames) + 4 * block);
    }
    ofSoundCloseEngine();  // each run on an engine of its own

    ofSoundPlayer p;
    p.loadFile(paths[0], false);
    for (int i = 1; i < parts; ++i) EXPECT_TRUE(p.queueFile(paths[i])) << paths[i];
    EXPECT_EQ(p.getQueueLength(), parts - 1);
    EXPECT_EQ(p.getTitle(), "Part 0");
    p.play();
    std::vector<float> joined;
    int lastHeard = 0;
    while (joined.size() / 2 < frames + 4 * block) {
      const std::vector<float> heard = step(block);
      joined.insert(joined.end(), heard.begin(), heard.end());
      // The part heard at the end of the block; a join within a frame of it may go either way.
      const double end = joined.size() / 2.0;
      int part = 0;
      bool unsure = false;
      for (int j = 1; j < parts; ++j) {
        const double join = j * partFrames * 48000.0 / rate;
        if (join < end) part = j;
        if (std::fabs(join - end) < 2) unsure = true;
      }
      if (end >= frames + 2) {
        EXPECT_FALSE(p.isPlaying()) << "at frame " << end;
        EXPECT_EQ(p.getQueueLength(), 0);
        continue;
      }
      const std::string title = p.getTitle();
      const int length = p.getQueueLength();
      if (!unsure) {
        EXPECT_EQ(title, "Part " + std::to_string(part)) << "at frame " << end;
        EXPECT_EQ(length, parts - 1 - part) << "at frame " << end;
      }
      EXPECT_TRUE(p.isPlaying()) << "at frame " << end;
      lastHeard = part;
    }
    EXPECT_EQ(lastHeard, parts - 1);
    // Sample for sample the whole file, and silence after the last part's end.
    double worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < frames * 2; ++i)
      if (std::fabs(joined[i] - reference[i]) > worst) worst = std::fabs(joined[i] - reference[i]), at = i / 2;
    EXPECT_LT(worst, 1e-6) << "at frame " << at;
    EXPECT_GT(peak(std::vector<float>(joined.begin() + 2 * (frames - 100), joined.begin() + 2 * frames), 0), 0.3f);
    EXPECT_EQ(peak(joined, 0, frames + 40), 0.0f);
    ofSoundCloseEngine();
  }
}

TEST_F(Queue, WhatIsNotQueuedSaysWhyAndStopOrLoadingDropsTheQueue) {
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
        +[](ofSoundPlayer& q, const std::string&) { q.unloadFile(); }}) {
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
    step(44100 * 48000 / 44100 + block);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.getTitle(), "");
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
