// Render mode through the sound layer's narrow calls (output.h): a sketch may start its music
// before it turns render mode on, and may set the output volume; the rendered sound track is the
// music as it is, sample for sample.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "music/beat_music.h"
#include "sound/output.h"
#include "sound/player.h"
#include "sound/rhythm.h"
#include "support/sound_files.h"

namespace {
constexpr int seconds = 20;

// Sample i of the test's music: exact in 16 bits, so the file holds it as it is.
float sampleAt(uint64_t i) { return static_cast<float>(static_cast<int>(i * 7919 % 20001) - 10000) / 32768.0f; }

unsigned positionOf(const ofSoundPlayer& p) {
  unsigned position = 0;
  ofAudioChannelGetPosition(p.channel, &position, OF_AUDIO_UNIT_FRAMES);
  return position;
}

bool waitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
}  // namespace

class RenderMode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<float> samples(static_cast<size_t>(seconds) * OF_SOUND_OUTPUT_RATE);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = sampleAt(i);
    music = files.path("music.wav");
    ASSERT_TRUE(writeBeatWav(music, samples));
  }
  void TearDown() override { ofSoundCloseEngine(); }

  // Steps `frames` frames and checks that both sides are the music from frame `from` on.
  void expectMusic(unsigned from, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    ASSERT_TRUE(ofSoundStep(out.data(), frames));
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(out[2 * i], sampleAt(from + i)) << "frame " << from + i;
      ASSERT_EQ(out[2 * i + 1], sampleAt(from + i)) << "frame " << from + i;
    }
  }

  SoundFiles files;
  std::string music;
};

// The music plays on the clocked null output; render mode takes the engine over from where its
// mix stands, and from then on only the steps move it.
TEST_F(RenderMode, MovesAPlayingEngineToTheSteppedOutputWhereItsMixStands) {
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_NULL);
  ofSoundPlayer p;
  p.loadFile(music, false);
  ASSERT_TRUE(p.loaded);
  p.play();
  ASSERT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_NULL);
  ASSERT_TRUE(waitFor([&] { return positionOf(p) > 4800; }));
  const double heardBefore = ofSoundGetHeardSeconds();
  ofSoundSetRenderMode(true);
  EXPECT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_STEPPED);
  EXPECT_GE(ofSoundGetHeardSeconds(), heardBefore);
  const unsigned from = positionOf(p);
  ASSERT_LT(from, static_cast<unsigned>(seconds - 2) * OF_SOUND_OUTPUT_RATE);
  expectMusic(from, 3000);
  expectMusic(from + 3000, 6000);
  EXPECT_EQ(positionOf(p), from + 9000);
  EXPECT_TRUE(ofSoundIsAnythingPlaying());
}

// The output volume is the level heard; the sound track is the music at full level, whenever
// the volume was set.
TEST_F(RenderMode, StepsTheMusicAtFullLevelWhateverTheOutputVolume) {
  ofSoundSetRenderMode(true);
  ofSoundSetOutputVolume(0.2f);
  ofSoundPlayer p;
  p.loadFile(music, false);
  ASSERT_TRUE(p.loaded);
  p.play();
  ASSERT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_STEPPED);
  expectMusic(0, 5000);
  ofSoundSetOutputVolume(0.7f);
  expectMusic(5000, 5000);
}
