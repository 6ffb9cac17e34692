/*
 * Drives the sound engine one output block at a time and checks what comes out: a tone's amplitude
 * in its spectrum bin, the exact samples, volume, pan, speed and master volume, pausing and
 * looping. Channel handles are followed through their life. A sound that ends, a stop, the
 * thirty-third play stealing the oldest of 32 channels, releasing a sound and closing the engine
 * all leave handles answering with an error. A later start builds a new engine that old handles
 * cannot reach. Seeking is compared frame for frame against decoding in file order, for WAV and
 * MP3.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/sound_files.h"
#include "sound/engine/engine.h"
#include "sound/player.h"
#include "sound/spectrum.h"

// Bin i of a 128-value spectrum is centred at i x 187.5 Hz.
constexpr double binHz = 48000.0 / 256;

class Engine : public SteppedSound {};

// Each case's tone sits at 8 x 187.5 = 1500 Hz and lasts one second at its own rate, with one or
// two channels; the spectrum must read the same whatever the file's rate.
TEST_F(Engine, SineShowsInItsBinWithItsAmplitude) {
  struct Case {
    int rate, channels;
    const char* name;
  } cases[] = {{48000, 1, "a.wav"}, {48000, 2, "b.wav"}, {44100, 1, "c.wav"}, {8000, 1, "d.wav"},
               {192000, 2, "e.flac"}};
  for (const Case& c : cases) {
    ofSoundPlayer p;
    p.loadFile(files.sine(c.name, 8 * binHz, c.rate, c.channels, c.rate), false);
    ASSERT_TRUE(p.loaded) << c.name;
    p.play();
    // internalFrequency reports the file's own rate, not the output's.
    EXPECT_EQ(p.internalFrequency, float(c.rate));
    step(9600);
    const std::vector<float> s = raw(128);
    // The tone's amplitude is 0.5, and bin 8 reads it unchanged.
    EXPECT_NEAR(s[8], 0.5, 0.01) << c.name;
    EXPECT_NEAR(s[7], 0.25, 0.01) << c.name;  // the Hann window's neighbours
    EXPECT_NEAR(s[9], 0.25, 0.01) << c.name;
    for (int i = 0; i < 128; ++i)
      if (i < 6 || i > 10) {
        // Outside bins 6 to 10 every bin stays below 0.003 at every rate, so no other frequency
        // shows.
        EXPECT_LT(s[i], 0.003) << c.name << " bin " << i;
      }
    p.unloadFile();
    step(4800);
  }
}

TEST_F(Engine, OutputSamplesAreTheFilesSamples) {
  ofSoundPlayer p;
  p.loadFile(files.sine("a.wav", 1000, 48000, 1, 48000, 0.5), false);
  p.play();
  // A 1000 Hz mono sine at 48000 Hz with amplitude 0.5. Output frame f must match file sample f
  // within 1e-4, so nothing is added in delay, gain or filtering.
  const std::vector<float> out = step(2000);
  for (int f = 0; f < 2000; ++f) {
    const double expected = 0.5 * std::sin(2 * M_PI * 1000 * f / 48000.0);
    // The output is interleaved stereo: index 2f is the left side and 2f + 1 the right.
    ASSERT_NEAR(out[2 * f], expected, 1e-4) << f;
    ASSERT_EQ(out[2 * f], out[2 * f + 1]) << f;  // mono to both sides
  }
}

TEST_F(Engine, VolumePanFrequencyAndMasterVolume) {
  ofSoundPlayer p;
  // 96000 frames, two seconds, outlast the 42752 file frames the steps below use: 23552 at speed
  // 1, then 9600 for each of the two 4800-frame steps at speed 2.
  p.loadFile(files.sine("a.wav", 8 * binHz, 48000, 1, 96000), false);
  p.play();
  step(4096);
  EXPECT_NEAR(peak(step(2048), 0), 0.5, 0.01);

  p.setVolume(0.5f);
  step(2048);
  // Volume 0.5 halves the tone: 0.5 x 0.5 = 0.25 in bin 8.
  EXPECT_NEAR(raw(128)[8], 0.25, 0.01);

  struct Pan {
    float pan, left, right;
  } pans[] = {{0.5f, 0.25f, 0.25f}, {0.0f, 0.25f, 0.0f}, {0.25f, 0.25f, 0.125f},
              {1.0f, 0.0f, 0.25f}, {0.75f, 0.125f, 0.25f}};
  // At the centre each side keeps the full 0.25. Moving off centre lowers only the far side, and
  // linearly: pan 0.25 leaves the left at 0.25 and halves the right to 0.125, while pan 0 silences
  // the right.
  for (const Pan& c : pans) {
    p.setPan(c.pan);
    step(1024);  // the gain glides over one block
    const std::vector<float> out = step(2048);
    EXPECT_NEAR(peak(out, 0), c.left, 0.005) << c.pan;
    EXPECT_NEAR(peak(out, 1), c.right, 0.005) << c.pan;
  }
  p.setPan(0.5f);

  // An octave up: the peak moves to twice the frequency and the sound plays twice as fast.
  p.setSpeed(2.0f);
  float frequency = 0;
  ofAudioChannelGetFrequency(p.channel, &frequency);
  // Speed 2 doubles the channel's frequency from the file's 48000 Hz to 96000 Hz.
  EXPECT_EQ(frequency, 96000.0f);
  unsigned before = 0, after = 0;
  ofAudioChannelGetPosition(p.channel, &before, OF_AUDIO_UNIT_FRAMES);
  step(4800);
  ofAudioChannelGetPosition(p.channel, &after, OF_AUDIO_UNIT_FRAMES);
  // 4800 output frames at twice the speed move the position by 9600 file frames; 160 frames of
  // slack cover the resampler.
  EXPECT_NEAR(double(after - before), 9600, 160);  // give or take the resampler's delay
  std::vector<float> s = raw(128);
  // Bin 16 is 3000 Hz, twice 1500. It still reads 0.25 because the sound's volume is still 0.5.
  EXPECT_EQ(loudestBin(s), 16u);
  EXPECT_NEAR(s[16], 0.25, 0.01);

  ofSoundSetOverallVolume(0.5f);
  step(4800);
  // The master volume multiplies on top of the sound's: 0.25 x 0.5 = 0.125.
  EXPECT_NEAR(raw(128)[16], 0.125, 0.01);
}

TEST_F(Engine, ToneShowsWhenItIsHeardNotBefore) {
  // Half a second of silence, then the tone.
  ofSoundPlayer p;
  p.loadFile(files.sine("late.wav", 8 * binHz, 48000, 1, 48000, 0.5, "pad 24000s"), false);
  p.play();
  step(24000);
  EXPECT_LT(raw(128)[8], 1e-4);
  // ofSoundGetSpectrum reads 20 log10(1 + amplitude), so silence gives 0 and the 0.5 tone later
  // gives 20 log10 1.5, about 3.52.
  EXPECT_LT(ofSoundGetSpectrum(128)[8], 1e-3);
  step(512);
  // 512 frames into the tone it has begun to show, but not at full height; 512 frames more and bin
  // 8 reads the full 0.5.
  EXPECT_GT(raw(128)[8], 0.2);
  step(512);
  EXPECT_NEAR(raw(128)[8], 0.5, 0.01);
  EXPECT_NEAR(ofSoundGetSpectrum(128)[8], 20 * std::log10(1.5), 0.05);
}

// A pause, and a speed of 0 or below, hold the position in silence (no offset either, so the
// spectrum's lowest bin reads nothing) while the channel still counts as playing.
TEST_F(Engine, PauseAndSpeedZeroOrBelowHoldThePositionInSilence) {
  struct Case {
    const char* name;
    void (*hold)(ofSoundPlayer&);
    void (*release)(ofSoundPlayer&);
  } cases[] = {
      {"pause", [](ofSoundPlayer& p) { p.setPaused(true); }, [](ofSoundPlayer& p) { p.setPaused(false); }},
      {"speed 0", [](ofSoundPlayer& p) { p.setSpeed(0); }, [](ofSoundPlayer& p) { p.setSpeed(1); }},
      {"speed -1", [](ofSoundPlayer& p) { p.setSpeed(-1); }, [](ofSoundPlayer& p) { p.setSpeed(1); }},
  };
  const std::string sine = files.sine("a.wav", 1000, 48000, 1, 48000);
  for (const Case& c : cases) {
    ofSoundPlayer p;
    p.loadFile(sine, false);
    p.play();
    step(10000);
    c.hold(p);
    EXPECT_TRUE(p.isPlaying()) << c.name;
    const float held = p.getPosition();
    // getPosition is a fraction of the length; for this one-second file it equals the seconds
    // played.
    EXPECT_NEAR(held, 10000 / 48000.0, 1e-6) << c.name;
    EXPECT_EQ(peak(step(4800), 0), 0.0f) << c.name;
    EXPECT_EQ(raw(128)[0], 0.0f) << c.name;
    EXPECT_EQ(p.getPosition(), held) << c.name;
    EXPECT_TRUE(p.isPlaying()) << c.name;
    c.release(p);
    step(1024);
    EXPECT_GT(peak(step(1024), 0), 0.49f) << c.name;
    // 12048 = 10000 + 1024 + 1024: the 4800 held frames did not move the position.
    EXPECT_NEAR(p.getPosition(), 12048 / 48000.0, 1e-6) << c.name;
    p.unloadFile();
    step(4800);
  }
}

TEST_F(Engine, LoopingPlaysPastTheEndAndStopsWhenSwitchedOff) {
  for (bool streamed : {false, true}) {
    ofSoundPlayer p;
    p.loadFile(files.sine(streamed ? "s.wav" : "m.wav", 1000, 48000, 1, 4800), streamed);
    p.setLooping(true);
    p.play();
    // Three loops plus 100 frames: output frame f must carry file frame f mod 4800.
    const std::vector<float> out = step(4800 * 3 + 100);
    EXPECT_TRUE(p.isPlaying()) << streamed;
    // Seamless: the sine goes on across each loop point.
    for (int f = 0; f < 4800 * 3 + 100; ++f)
      ASSERT_NEAR(out[2 * f], 0.5 * std::sin(2 * M_PI * 1000 * (f % 4800) / 48000.0), 1e-4)
          << streamed << " " << f;
    // A fraction of the length: 100 of 4800 frames.
    EXPECT_NEAR(p.getPosition(), 100 / 4800.0, 1e-6) << streamed;
    p.setLooping(false);
    // With looping off, the current pass runs out within one more length, and the sound stops with
    // its position back at 0.
    step(4800);
    EXPECT_FALSE(p.isPlaying()) << streamed;
    EXPECT_EQ(p.getPosition(), 0.0f);
  }
}

TEST_F(Engine, SoundsEndAndTheirChannelsGoStale) {
  ofSoundPlayer p;
  // 1000 stereo frames: still playing after 999, ended after 1001.
  p.loadFile(files.sine("a.wav", 1000, 48000, 2, 1000), false);
  p.play();
  ofAudioChannel played = p.channel;
  step(999);
  EXPECT_TRUE(p.isPlaying());
  step(2);
  EXPECT_FALSE(p.isPlaying());
  // Set to 7 so the test can see the call write 0 even while it reports an error.
  int playing = 7;
  EXPECT_NE(ofAudioChannelIsPlaying(played, &playing), OF_AUDIO_OK);
  EXPECT_EQ(playing, 0);
  EXPECT_NE(ofAudioChannelSetVolume(played, 1), OF_AUDIO_OK);
  EXPECT_NE(ofAudioChannelStop(played), OF_AUDIO_OK);
  EXPECT_EQ(peak(step(1024), 0), 0.0f);
}

TEST_F(Engine, ChannelsOneTwoAndTheThirtyThirdStealsTheOldest) {
  ofSoundPlayer p;
  p.loadFile(files.sine("a.wav", 1000, 48000, 1, 48000), false);
  auto playingChannels = [] {
    int n = -1;
    ofAudioSystemGetChannelsPlaying(soundEngine.system, &n);
    return n;
  };
  // Without overlapping, a second play restarts the sound on its one channel instead of adding
  // another.
  p.play();
  p.play();
  EXPECT_EQ(playingChannels(), 1);
  step(1024);
  EXPECT_NEAR(peak(step(1024), 0), 0.5, 0.01);  // one sine, not two

  p.setOverlapping(true);
  p.play();
  EXPECT_EQ(playingChannels(), 2);
  p.stop();  // only the latest
  EXPECT_EQ(playingChannels(), 1);

  std::vector<ofAudioChannel> channels;
  ofSoundHaltAll();
  EXPECT_EQ(playingChannels(), 0);
  // 33 plays with overlapping on, 16 frames apart so each starts at a different time. That is 528
  // frames in all, far short of the one-second sound, so none ends by itself.
  for (int i = 0; i < 33; ++i) {
    p.play();
    channels.push_back(p.channel);
    step(16);
  }
  // The limit is 32 playing channels: the thirty-third play takes the first and oldest channel,
  // while the second and the last keep playing.
  EXPECT_EQ(playingChannels(), 32);
  int playing = 0;
  ofAudioChannelIsPlaying(channels[0], &playing);
  EXPECT_EQ(playing, 0);  // stolen
  ofAudioChannelIsPlaying(channels[1], &playing);
  EXPECT_EQ(playing, 1);
  ofAudioChannelIsPlaying(channels[32], &playing);
  EXPECT_EQ(playing, 1);
  ofSoundHaltAll();
  EXPECT_EQ(playingChannels(), 0);
  step(1024);
  EXPECT_EQ(peak(step(1024), 0), 0.0f);
}

TEST_F(Engine, StreamPlaysOnOneChannelAndRestarts) {
  ofSoundPlayer p;
  // A stream feeds only one channel: even with overlapping on, the second play ends the first
  // channel.
  p.loadFile(files.sine("a.wav", 1000, 48000, 1, 48000), true);
  p.setOverlapping(true);
  p.play();
  const ofAudioChannel first = p.channel;
  step(20000);
  p.play();
  int playing = 1;
  ofAudioChannelIsPlaying(first, &playing);
  EXPECT_EQ(playing, 0);
  // The output matches the sine from frame 0, phase included, so the stream started again from the
  // beginning rather than going on from frame 20000.
  const std::vector<float> out = step(1000);
  for (int f = 0; f < 1000; ++f)
    ASSERT_NEAR(out[2 * f], 0.5 * std::sin(2 * M_PI * 1000 * f / 48000.0), 1e-4) << f;
}

TEST_F(Engine, SeekingIsSampleExactInEveryFormat) {
  // A three-second stereo sweep at 44100 Hz, plus a VBR MP3 of it with an ID3v2 title tag and a
  // CBR MP3 of it.
  const std::string wav = files.synth("a.wav", "sine 200-6000", 44100, 2, 3 * 44100);
  const std::string sources[] = {wav, files.mp3("vbr.mp3", wav, "-V 2 --add-id3v2 --tt Title"),
                                 files.mp3("cbr.mp3", wav, "-b 160")};
  for (const std::string& file : sources) {
    // Reference: the memory sound played from the start up to frame 100000.
    ofSoundPlayer reference, seeking;
    reference.loadFile(file, false);
    seeking.loadFile(file, true);
    // The stream must report the same length as the fully decoded memory sound.
    ASSERT_EQ(reference.lengthSamples, seeking.lengthSamples) << file;
    // Ratio 1, so frames map one to one.
    reference.play();
    // Frequency 48000 gives one file frame per output frame, so both players produce comparable
    // blocks from file frame 100000.
    ofAudioChannelSetFrequency(reference.channel, 48000);
    ofAudioChannelSetPosition(reference.channel, 100000, OF_AUDIO_UNIT_FRAMES);
    const std::vector<float> expected = step(2048);
    reference.stop();
    seeking.play();
    ofAudioChannelSetFrequency(seeking.channel, 48000);
    ofAudioChannelSetPosition(seeking.channel, 100000, OF_AUDIO_UNIT_FRAMES);
    const std::vector<float> got = step(2048);
    seeking.stop();
    // A tolerance of 1 / 16384 allows two steps of a 16-bit sample.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], expected[i], 1.0 / 16384) << file << " " << i;
    // A peak above 0.3 shows the compared stretch is sound, not two equal silences.
    EXPECT_GT(peak(got, 0), 0.3f);
  }
}

// A three-minute mono MP3 without a length header: a ten-second sweep encoded once and repeated.
// A seek far ahead right after loading moves the decoder there first and the frames it passed
// over are filled in afterwards; every frame must still be the one a decoding in file order gives.
TEST_F(Engine, SeekAheadOfTheDecoderPlaysTheSameFramesAsDecodingInOrder) {
  // Ten seconds, 441000 mono frames at 44100 Hz; 18 copies of it make three minutes.
  const std::string piece =
      files.mp3("piece.mp3", files.synth("a.wav", "sine 200-6000", 44100, 1, 441000), "-m m -b 64 -t");
  std::string repeated;
  for (int i = 0; i < 18; ++i) repeated += files.read(piece);
  const std::string longFile = files.bytes("long.mp3", repeated);

  // The two side by side, left and right, one frame of the file per frame of output; set before
  // the first mix, so that no gain glides.
  const auto start = [&](ofSoundPlayer& p, float pan) {
    // Both are memory sounds. Pan 1 sends inOrder only to the right, and pan 0 sends ahead only to
    // the left.
    p.loadFile(longFile, false);
    p.play();
    ofAudioChannelSetPan(p.channel, pan);
    ofAudioChannelSetFrequency(p.channel, 48000);
  };
  ofSoundPlayer inOrder, ahead;
  start(inOrder, 1.0f);
  ASSERT_TRUE(inOrder.loaded);
  step(1);  // waits until it is decoded, in file order
  start(ahead, 0.0f);
  ASSERT_EQ(ahead.lengthSamples, inOrder.lengthSamples);
  // far is nine tenths of the length, rounded down through the division: a length of 1005 would
  // give 100 x 9 = 900.
  const unsigned length = ahead.lengthSamples, far = length / 10 * 9;
  const auto playFrom = [&](unsigned frame) {
    for (const ofSoundPlayer* p : {&ahead, &inOrder})
      ofAudioChannelSetPosition(p->channel, frame, OF_AUDIO_UNIT_FRAMES);
  };
  const auto compare = [&](unsigned from, unsigned frames) {
    const std::vector<float> out = step(static_cast<int>(frames));
    for (unsigned f = 0; f < frames; ++f)
      ASSERT_NEAR(out[2 * f], out[2 * f + 1], 1.0 / 16384) << "frame " << from + f;
    EXPECT_GT(peak(out, 0), 0.3f);
  };
  // The far stretch comes first, right after ahead's load, and then the start it skipped.
  playFrom(far);
  compare(far, length - far);
  playFrom(0);
  compare(0, far);
}

TEST_F(Engine, CloseLeavesEveryHandleStaleAndRestartBuildsAFreshEngine) {
  ofSoundPlayer p;
  p.loadFile(files.sine("a.wav", 1000, 48000, 1, 48000), false);
  p.play();
  // Kept so the test can show that the old system and group reject calls once closed.
  const ofAudioSystem old = soundEngine.system;
  const ofAudioGroup oldGroup = soundEngine.masterGroup;
  ofSoundCloseEngine();
  EXPECT_FALSE(soundEngine.initialised);
  int playing = 1;
  // As with a stale channel, the query fails and still writes 0.
  EXPECT_NE(ofAudioChannelIsPlaying(p.channel, &playing), OF_AUDIO_OK);
  EXPECT_EQ(playing, 0);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(p.getPosition(), 0.0f);
  unsigned length = 0;
  EXPECT_NE(ofAudioSoundGetLength(p.sound, &length, OF_AUDIO_UNIT_FRAMES), OF_AUDIO_OK);
  EXPECT_NE(ofAudioSystemUpdate(old), OF_AUDIO_OK);
  EXPECT_NE(ofAudioGroupStop(oldGroup), OF_AUDIO_OK);
  p.play();  // on the closed engine: nothing
  p.setVolume(0.3f);
  p.setPaused(true);
  p.setPosition(0.5f);
  // A second close, with nothing open, leaves the next start unaffected.
  ofSoundCloseEngine();

  // The next start: a fresh engine; the old handles do not reach it.
  ofSoundPlayer q;
  // Loading starts the engine again, and its system id differs from the old one.
  q.loadFile(files.sine("b.wav", 8 * binHz, 48000, 1, 48000), false);
  ASSERT_TRUE(q.loaded);
  EXPECT_NE(soundEngine.system.id, old.id);
  // The new system refuses the old sound handle.
  EXPECT_NE(ofAudioSystemPlaySound(soundEngine.system, OF_AUDIO_ANY_CHANNEL, p.sound, false, nullptr),
            OF_AUDIO_OK);
  q.play();
  step(4800);
  EXPECT_NEAR(raw(128)[8], 0.5, 0.01);
  p.unloadFile();  // its sound belonged to the closed engine: harmless
  EXPECT_TRUE(q.isPlaying());
}

TEST_F(Engine, ReleasedSoundsStopTheirChannels) {
  ofAudioSound sound;
  // Started explicitly, because the sound is created with the engine's own calls rather than
  // through a player.
  ofSoundStartEngine();
  ASSERT_EQ(ofAudioSoundCreate(soundEngine.system, files.sine("a.wav", 1000, 48000, 1, 48000).c_str(),
                               OF_AUDIO_SOUND_MEMORY, &sound),
            OF_AUDIO_OK);
  ofAudioChannel a, b;
  ASSERT_EQ(ofAudioSystemPlaySound(soundEngine.system, OF_AUDIO_ANY_CHANNEL, sound, false, &a), OF_AUDIO_OK);
  // A second channel on the same memory sound, started paused; releasing the sound must end both.
  ASSERT_EQ(ofAudioSystemPlaySound(soundEngine.system, OF_AUDIO_ANY_CHANNEL, sound, true, &b), OF_AUDIO_OK);
  step(512);
  EXPECT_EQ(ofAudioSoundRelease(sound), OF_AUDIO_OK);
  // A second release of the same handle fails.
  EXPECT_NE(ofAudioSoundRelease(sound), OF_AUDIO_OK);
  int playing = 1;
  EXPECT_NE(ofAudioChannelIsPlaying(a, &playing), OF_AUDIO_OK);
  EXPECT_NE(ofAudioChannelIsPlaying(b, &playing), OF_AUDIO_OK);
  EXPECT_EQ(peak(step(2048), 0), 0.0f);
  // The system itself keeps working after the release.
  EXPECT_EQ(ofAudioSystemUpdate(soundEngine.system), OF_AUDIO_OK);
}
