#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "sound/player.h"
#include "sound/spectrum.h"
#include "support/services.h"
#include "support/sound_files.h"

// The outputs that run in real time: PulseAudio and the clocked null output.
namespace {
using Clock = std::chrono::steady_clock;

// Plays a one-second 1500 Hz tone (bin 8 of 128) and follows it until it ends.
void playsInRealTime(bool streamed) {
  SoundFiles files;
  ofSoundPlayer p;
  const std::string wav = files.sine("a.wav", 1500, 44100, 2, 44100);
  p.loadFile(streamed ? files.mp3("a.mp3", wav, "-b 192") : wav, streamed);
  ASSERT_TRUE(p.loaded);
  const uint64_t start = heardFrames();
  const auto begun = Clock::now();
  p.play();
  EXPECT_LT(heardBin(8), 0.25f);  // not heard yet
  // A fifth of a second in, the tone is heard and shows in the spectrum.
  ASSERT_TRUE(waitForState([&] { return heardFrames() > start + 9600; }, 10));
  EXPECT_TRUE(p.isPlaying());
  EXPECT_NEAR(heardBin(8), 0.5, 0.02);
  EXPECT_GT(p.getPosition(), 0.1f);
  ASSERT_TRUE(waitForState([&] { return !p.isPlaying(); }, 10));
  // It ended after its own second had passed, not earlier.
  EXPECT_GT(std::chrono::duration<double>(Clock::now() - begun).count(), 0.9);
  ASSERT_TRUE(waitForState([&] { return heardBin(8) < 1e-3f; }, 10));  // and silence is heard again
}
}  // namespace

TEST(Output, ClockedNullOutput) {
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_NULL);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ofSoundStartEngine();
  EXPECT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_NULL);
  playsInRealTime(false);
  playsInRealTime(true);
  ofSoundCloseEngine();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Output, PulseAudioServer) {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) SERVICE_MISSING("no PulseAudio server here (PULSE_SERVER is not set)");
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_AUTO);
  ofSoundStartEngine();
  ASSERT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_PULSE);
  playsInRealTime(false);
  playsInRealTime(true);
  ofSoundCloseEngine();
}

// Without a server the null output takes over: quietly when no output was asked for, with one
// line naming the request and the output used when one was.
TEST(Output, WithoutAServerTheNullOutputTakesOver) {
  setenv("PULSE_SERVER", "unix:/nonexistent/lumetra/native", 1);
  struct Case {
    const char* environment;  // LUMETRA_AUDIO_OUTPUT, null for unset
    int kind;                 // ofAudioSetOutputKind
    std::string log;
  } cases[] = {
      {nullptr, OF_AUDIO_OUTPUT_AUTO, ""},
      {"", OF_AUDIO_OUTPUT_AUTO, ""},
      {"pulse", OF_AUDIO_OUTPUT_AUTO,
       "OF_WARNING: sound output: pulse was asked for but no PulseAudio server answered; using the null output\n"},
      {nullptr, OF_AUDIO_OUTPUT_PULSE,
       "OF_WARNING: sound output: pulse was asked for but no PulseAudio server answered; using the null output\n"},
      {"bogus", OF_AUDIO_OUTPUT_AUTO,
       "OF_WARNING: sound output: LUMETRA_AUDIO_OUTPUT=bogus is not pulse, null or stepped; using the null output\n"},
  };
  for (const Case& c : cases) {
    const std::string name = c.environment ? c.environment : "unset";
    if (c.environment)
      setenv("LUMETRA_AUDIO_OUTPUT", c.environment, 1);
    else
      unsetenv("LUMETRA_AUDIO_OUTPUT");
    ofAudioSetOutputKind(c.kind);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto begun = Clock::now();
    ofSoundStartEngine();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - begun).count(), 2.0) << name;
    EXPECT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_NULL) << name;
    float* s = ofSoundGetSpectrum(128);
    EXPECT_EQ(s[0], 0.0f) << name;
    ofSoundCloseEngine();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log) << name << " " << c.kind;
  }
  unsetenv("LUMETRA_AUDIO_OUTPUT");
}

TEST(Output, EnvironmentChoosesTheOutput) {
  setenv("LUMETRA_AUDIO_OUTPUT", "stepped", 1);
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_AUTO);
  ofSoundStartEngine();
  EXPECT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_STEPPED);
  EXPECT_EQ(heardFrames(), 0u);
  EXPECT_EQ(ofAudioSystemStep(soundEngine.system, nullptr, 4800), OF_AUDIO_OK);
  EXPECT_EQ(heardFrames(), 4800u);
  ofSoundCloseEngine();
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_NULL);  // the call wins over the environment
  ofSoundStartEngine();
  EXPECT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_NULL);
  EXPECT_NE(ofAudioSystemStep(soundEngine.system, nullptr, 4800), OF_AUDIO_OK);
  ofSoundCloseEngine();
}

// Many players loading, playing, seeking and releasing while the mixer runs on its own thread:
// a sanitizer build sees every race or use after free this could make.
namespace {
void busyPlayers(int kind) {
  ofAudioSetOutputKind(kind);
  SoundFiles files;
  const std::string wav = files.sine("a.wav", 1000, 44100, 2, 8000);
  const std::string mp3 = files.mp3("a.mp3", wav, "-V 4");
  ofSoundStartEngine();
  ASSERT_EQ(engineOutputKind(), kind);
  std::mt19937 random(7);
  {
    ofSoundPlayer players[6];
    const auto end = Clock::now() + std::chrono::milliseconds(600);
    while (Clock::now() < end) {
      ofSoundPlayer& p = players[random() % 6];
      switch (random() % 9) {
        case 0: p.loadFile(random() % 2 ? wav : mp3, random() % 2); break;
        case 1: p.unloadFile(); break;
        case 2: p.setOverlapping(true); [[fallthrough]];
        case 3: p.play(); break;
        case 4: p.setPosition((random() % 100) / 80.0f); break;
        case 5: p.setSpeed(0.25f + (random() % 100) / 25.0f); break;
        case 6: p.setLooping(random() % 2); break;
        case 7: p.setPaused(random() % 2); break;
        default: p.stop(); break;
      }
      if (random() % 50 == 0) ofSoundHaltAll();
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 800));
    }
    EXPECT_GT(heardFrames(), 0u);
  }
  ofSoundHaltAll();
  int playing = -1;
  ofAudioSystemGetChannelsPlaying(soundEngine.system, &playing);
  EXPECT_EQ(playing, 0);
  ofSoundCloseEngine();
}
}  // namespace

TEST(Output, BusyPlayersAgainstTheNullOutput) { busyPlayers(OF_AUDIO_OUTPUT_NULL); }

TEST(Output, BusyPlayersAgainstPulseAudio) {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) SERVICE_MISSING("no PulseAudio server here (PULSE_SERVER is not set)");
  busyPlayers(OF_AUDIO_OUTPUT_PULSE);
}
