/*
 * Tests ofSoundPlayer against the stepped output that the SteppedSound fixture provides, which
 * also supplies the files helper for making sound files and step, which mixes a given number of
 * output frames and returns the samples for peak to measure. Each test builds its own files, loads
 * them streamed and not, plays them, then advances the mixer by exact frame counts so that
 * lengths, ends and levels can be checked to the frame. Channel state is read back through the
 * ofAudio calls on p.channel and soundEngine.system. Logs are compared whole, so any change to a
 * message's wording shows up here.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <type_traits>

#include "sound/player.h"
#include "support/sound_files.h"

// Checked at compile time, so making the player copyable fails the build rather than a test.
static_assert(!std::is_copy_constructible<ofSoundPlayer>::value, "a player owns its sound");
static_assert(!std::is_copy_assignable<ofSoundPlayer>::value, "a player owns its sound");

namespace {
// If run returns early, as an ASSERT inside it does, the capture is still collected, so the next
// capture starts clean.
std::string captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// The count includes "." and "..", and it is 0 when the directory cannot be opened, so it is only
// ever compared with an earlier count of the same directory.
int entries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Each byte is the low byte of one mt19937 draw, and a fixed seed gives the same bytes on every
// run, so a failure can be reproduced.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Returns 0 when the call leaves f unwritten, for example on a channel that is not playing.
float channelFrequency(const ofSoundPlayer& p) {
  float f = 0;
  ofAudioChannelGetFrequency(p.channel, &f);
  return f;
}

// Every operation on a player that is not loaded (or whose engine is closed) does nothing.
void touchEverything(ofSoundPlayer& p) {
  p.play();
  p.setVolume(0.3f);
  p.setPan(0.2f);
  p.setSpeed(1.5f);
  p.setLooping(true);
  p.setPaused(true);
  p.setPosition(0.5f);
  // These checks come after every setter, so they see the state that setPaused and setPosition
  // left behind.
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(p.getPosition(), 0.0f);
  p.stop();
  p.unloadFile();
  ofSoundRunUpdate();
}
}  // namespace

// Gives the tests files, step and peak from SteppedSound.
class Player : public SteppedSound {};

TEST_F(Player, ConstructionSetsDefaultsAndLeavesTheEngineAlone) {
  ofSoundPlayer p;
  // Constructing a player must not start the engine. Only loadFile does, as
  // MissingFileLogsTheResolvedPathAndStaysSilent shows.
  EXPECT_FALSE(soundEngine.initialised);
  EXPECT_FALSE(p.streamed || p.overlapping || p.looping || p.loaded || p.paused);
  EXPECT_EQ(p.getPan(), 0.5f);
  EXPECT_EQ(p.getSpeed(), 1.0f);
  EXPECT_EQ(p.volume, 1.0f);
  EXPECT_EQ(p.internalFrequency, 44100.0f);
  EXPECT_EQ(p.lengthSamples, 0u);
  EXPECT_EQ(p.lastResult, 0);
  touchEverything(p);
  EXPECT_FALSE(soundEngine.initialised);
  ofSoundCloseEngine();  // before any start: nothing
  EXPECT_FALSE(soundEngine.initialised);
}

TEST_F(Player, ExactLengthsStreamedOrNot) {
  const std::string wav44 = files.sine("a.wav", 440, 44100, 2, 44100);
  struct Case {
    std::string file;
    unsigned length;
  } cases[] = {
      {wav44, 44100},
      {files.sine("b.wav", 440, 48000, 1, 30001), 30001},
      {files.sine("c.flac", 440, 44100, 2, 30001), 30001},
      {files.sine("d.aiff", 440, 22050, 1, 12345), 12345},
      {files.sine("e.ogg", 440, 44100, 2, 44100), 44100},
      {files.mp3("cbr.mp3", wav44, "-b 128 --add-id3v2 --tt Title --ta Artist"), 44100},
      {files.mp3("vbr.mp3", wav44, "-V 2 --id3v2-only --tt Title"), 44100},
      {files.mp3("vbr1.mp3", wav44, "-V 6 --id3v1-only --tt Title"), 44100},
      {files.mp3("mono.mp3", files.sine("m.wav", 440, 22050, 1, 22222), "-b 64"), 22222},
      // No LAME/Info header: every decoded frame counts (40 MPEG frames of 1152), where the
      // first frame's bit rate alone would suggest another length.
      {files.mp3("bare.mp3", wav44, "-t -V 2"), 40 * 1152},
  };
  // Streamed and non-streamed loads of the same file must report the same exact length.
  for (const Case& c : cases) {
    for (bool streamed : {false, true}) {
      ofSoundPlayer p;
      p.loadFile(c.file, streamed);
      ASSERT_TRUE(p.loaded) << c.file;
      EXPECT_EQ(p.streamed, streamed);
      EXPECT_EQ(p.lengthSamples, c.length) << c.file << " streamed " << streamed;
      // At 48000 Hz the channel runs one output frame per frame of the sound: it plays exactly
      // its length.
      p.play();
      // The stepped output runs at 48000 Hz, so this makes one sound frame per output frame. For
      // 44100 frames, 44099 steps leave one frame to play and two more end it.
      ofAudioChannelSetFrequency(p.channel, 48000);
      step(static_cast<int>(c.length) - 1);
      EXPECT_TRUE(p.isPlaying()) << c.file << " streamed " << streamed;
      step(2);
      EXPECT_FALSE(p.isPlaying()) << c.file << " streamed " << streamed;
    }
  }
}

TEST_F(Player, MissingFileLogsTheResolvedPathAndStaysSilent) {
  ofSoundPlayer p;
  EXPECT_EQ(captured([&] { p.loadFile("missing.mp3", false); }),
            "OF_ERROR: ofSoundPlayer: Could not load sound file data/missing.mp3\n");
  EXPECT_FALSE(p.loaded);
  EXPECT_NE(p.lastResult, 0);
  EXPECT_TRUE(soundEngine.initialised);
  EXPECT_EQ(captured([&] { touchEverything(p); }), "");
  EXPECT_EQ(peak(step(2048), 0), 0.0f);
}

TEST_F(Player, BadInputEitherLoadsOrLogsAndNothingBreaks) {
  const std::string wav = files.sine("ok.wav", 1000, 44100, 2, 44100);
  const std::string mp3 = files.mp3("ok.mp3", wav, "-b 128");
  const std::string whole = files.read(mp3);
  std::string header = files.read(wav);
  std::string noChannels = header, noRate = header;
  // In a canonical WAV header, bytes 22 to 23 hold the channel count and bytes 24 to 27 the sample
  // rate, so these copies claim 0 channels and 0 Hz.
  noChannels[22] = noChannels[23] = 0;
  noRate[24] = noRate[25] = noRate[26] = noRate[27] = 0;
  // An ID3 header followed only by zero bytes, with no audio frames after it.
  std::string tagOnly("ID3\x03\x00\x00\x00\x00\x02\x00", 10);
  tagOnly += std::string(256, '\0');

  struct Case {
    std::string file;
    bool loads;
  } cases[] = {
      {files.path("missing.wav"), false},
      {files.bytes("empty.mp3", ""), false},
      {files.bytes("empty.wav", ""), false},
      {files.dir, false},
      {files.bytes("random.mp3", randomBytes(20000, 1)), false},
      {files.bytes("random.wav", randomBytes(20000, 2)), false},
      {files.bytes("zero-channels.wav", noChannels), false},
      {files.bytes("zero-rate.wav", noRate), false},
      {files.bytes("tag-only.mp3", tagOnly), false},
      {files.bytes("truncated.mp3", whole.substr(0, whole.size() / 2)), true},
      {files.bytes("garbage.mp3", whole.substr(0, whole.size() / 2) + randomBytes(3000, 3) +
                                      whole.substr(whole.size() / 2)),
       true},
      {files.sine("one-frame.wav", 1000, 44100, 1, 1), true},
      {files.sine("eight.wav", 1000, 48000, 8, 4800), true},
      {files.sine("low.wav", 1000, 8000, 1, 8000), true},
      {files.sine("high.flac", 1000, 192000, 2, 19200), true},
  };
  for (const Case& c : cases) {
    for (bool streamed : {false, true}) {
      ofSoundPlayer p;
      const std::string log = captured([&] { p.loadFile(c.file, streamed); });
      EXPECT_EQ(p.loaded, c.loads) << c.file;
      if (!c.loads) {
        // The log repeats the path exactly as it was passed, here an absolute path, unlike the
        // relative name at the top of MissingFileLogsTheResolvedPathAndStaysSilent.
        EXPECT_EQ(log, "OF_ERROR: ofSoundPlayer: Could not load sound file " + c.file + "\n");
        touchEverything(p);
        continue;
      }
      // A stream's decoding starts at once: its damage may be reported while it loads.
      EXPECT_TRUE(log.empty() || log.rfind("OF_WARNING: " + c.file + ": damaged at ", 0) == 0) << log;
      EXPECT_GT(p.lengthSamples, 0u);
      p.play();
      step(2048);
      // At most 200 blocks of 4800 frames, 20 s at 48 kHz, so a player that never ends fails the
      // test instead of hanging it.
      for (int i = 0; i < 200 && p.isPlaying(); ++i) step(4800);
      EXPECT_FALSE(p.isPlaying()) << c.file;  // it ends
    }
  }
}

TEST_F(Player, DamagedMp3PlaysWhatDecodes) {
  const std::string wav = files.sine("ok.wav", 1000, 48000, 1, 96000);
  const std::string whole = files.read(files.mp3("ok.mp3", wav, "-b 128"));
  const std::string garbage = files.bytes(
      "garbage.mp3", whole.substr(0, whole.size() / 2) + randomBytes(3000, 4) + whole.substr(whole.size() / 2));
  const std::string truncated = files.bytes("truncated.mp3", whole.substr(0, whole.size() / 2));
  // A header that claims far more frames than the file could hold (2^24 MPEG frames, some
  // 19 million seconds) is not believed: the file is counted instead.
  std::string lying = whole;
  const size_t info = lying.find("Info");
  ASSERT_NE(info, std::string::npos);
  lying.replace(info + 8, 4, std::string("\x01\x00\x00\x00", 4));
  const std::string liar = files.bytes("lying.mp3", lying);
  for (bool streamed : {false, true}) {
    ofSoundPlayer liarPlayer;
    liarPlayer.loadFile(liar, streamed);
    ASSERT_TRUE(liarPlayer.loaded);
    // The count may exceed the 96000 source frames by up to two MPEG frames of 1152.
    EXPECT_GE(liarPlayer.lengthSamples, 96000u) << streamed;
    EXPECT_LE(liarPlayer.lengthSamples, 96000u + 2 * 1152) << streamed;
  }
  for (bool streamed : {false, true}) {
    // Garbage in the middle is skipped: the music goes on after it, to near the full length.
    ofSoundPlayer p;
    p.loadFile(garbage, streamed);
    ASSERT_TRUE(p.loaded);
    // The 3000 inserted bytes add no frames: the length is exactly that of the source.
    EXPECT_EQ(p.lengthSamples, 96000u);
    p.play();
    // Sound and output are both 48 kHz. At 88000 frames the player still runs, the next 2000
    // frames carry the tone, and 8000 more bring the total to 98000, past the 96000 frames.
    step(96000 - 8000);
    EXPECT_TRUE(p.isPlaying()) << streamed;
    EXPECT_GT(peak(step(2000), 0), 0.4f) << streamed;
    step(8000);
    EXPECT_FALSE(p.isPlaying()) << streamed;

    // A truncated file plays its first half and ends.
    ofSoundPlayer q;
    q.loadFile(truncated, streamed);
    ASSERT_TRUE(q.loaded);
    q.play();
    // Half the bytes decode to roughly 48000 frames, so the sound still plays at 40000 and has
    // ended by 50000.
    step(40000);
    EXPECT_TRUE(q.isPlaying()) << streamed;
    step(10000);
    EXPECT_FALSE(q.isPlaying()) << streamed;
  }
}

TEST_F(Player, ADamagedMp3PlaysOnPastTheDamageWithOneWarning) {
  // 8 KB of garbage at byte 200000 of a 45 s MP3 (12.5 s in at 128 kbit/s).
  const std::string wav = files.sine("long.wav", 440, 44100, 2, 44100 * 45);
  const std::string whole = files.read(files.mp3("long.mp3", wav, "-b 128"));
  const std::string damaged =
      files.bytes("damaged.mp3", whole.substr(0, 200000) + randomBytes(8192, 21) + whole.substr(200000));
  const std::string raw = files.path("decoded.raw");
  SoundFiles::run("ffmpeg -nostdin -v quiet -y -i '" + damaged + "' -f s16le '" + raw + "'");
  // ffmpeg decodes the same damaged file as the reference. Stereo s16le is 4 bytes per frame, so
  // bytes / 4 / 44100 gives seconds, and more than 44 s means ffmpeg decoded past the damage.
  const double ffmpegSeconds = files.read(raw).size() / 4 / 44100.0;
  ASSERT_GT(ffmpegSeconds, 44);
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed);
    ofSoundPlayer p;
    long played = 0;
    const std::string log = captured([&] {
      p.loadFile(damaged, streamed);
      ASSERT_TRUE(p.loaded);
      p.play();
      // played counts 48 kHz output frames, and the loop is capped at 60 s.
      while (p.isPlaying() && played < 48000 * 60) {
        step(4800);
        played += 4800;
      }
    });
    EXPECT_NEAR(played / 48000.0, ffmpegSeconds, ffmpegSeconds * 0.02);
    // Byte 200000 at 128 kbit/s is 200000 × 8 / 128000 = 12.5 s, so the warning must name a time
    // of 0:12.
    EXPECT_EQ(log.rfind("OF_WARNING: " + damaged + ": damaged at 0:12.", 0), 0u) << log;
    // Exactly one line: the damage is reported once for the whole play.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

TEST_F(Player, ReloadingReleasesTheSoundStreamsIncluded) {
  const std::string a = files.sine("a.wav", 1000, 48000, 1, 48000);
  const std::string b = files.mp3("b.mp3", a, "-b 128");
  {
    // Once first, so that threads the runtime starts on first use are counted in the baseline.
    ofSoundPlayer warmUp;
    warmUp.loadFile(a, true);
  }
  step(1024);
  ofSoundRunUpdate();
  // The baseline is taken after a step and an update, so whatever the warm-up released is already
  // gone.
  const int threads = entries("/proc/self/task"), fds = entries("/proc/self/fd");
  {
    ofSoundPlayer p;
    for (int i = 0; i < 20; ++i) {
      // The two files alternate and two loads in three are streamed. i=0 loads b unstreamed, i=1 a
      // streamed, i=2 b streamed, i=3 a unstreamed, so each kind replaces the other.
      p.loadFile(i % 2 ? a : b, i % 3 != 0);
      p.play();
      step(512);
    }
    ofSoundPlayer q;
    q.loadFile(a, true);
    q.unloadFile();
    EXPECT_FALSE(q.loaded);
    q.loadFile(b, true);
  }  // destruction releases the last sounds
  step(1024);  // the mixer lets go of them; the next update frees them
  ofSoundRunUpdate();
  EXPECT_EQ(entries("/proc/self/task"), threads);
  EXPECT_EQ(entries("/proc/self/fd"), fds);
}

TEST_F(Player, LoadingAgainStopsTheFirstSound) {
  ofSoundPlayer p;
  p.loadFile(files.sine("a.wav", 1000, 48000, 1, 48000), false);
  p.play();
  // The first channel's handle is kept so that it can be queried after the reload.
  const ofAudioChannel first = p.channel;
  p.setOverlapping(true);
  p.loadFile(files.sine("b.wav", 8 * 187.5, 48000, 1, 48000), false);
  // Loading clears overlapping, so the double play below replaces the channel instead of adding
  // one.
  EXPECT_FALSE(p.overlapping);
  int playing = 1;
  ofAudioChannelIsPlaying(first, &playing);
  EXPECT_EQ(playing, 0);
  EXPECT_FALSE(p.isPlaying());
  p.play();
  p.play();  // overlapping was cleared: still one channel
  int channels = 0;
  ofAudioSystemGetChannelsPlaying(soundEngine.system, &channels);
  EXPECT_EQ(channels, 1);
}

TEST_F(Player, LoopingReplacesThePreviousChannelEvenWhenOverlapping) {
  ofSoundPlayer p;
  p.loadFile(files.sine("a.wav", 1000, 48000, 1, 4800), false);
  p.setOverlapping(true);
  p.play();
  p.play();
  int channels = 0;
  ofAudioSystemGetChannelsPlaying(soundEngine.system, &channels);
  // Overlapping lets each play open a new channel.
  EXPECT_EQ(channels, 2);
  p.setLooping(true);
  p.play();
  ofAudioSystemGetChannelsPlaying(soundEngine.system, &channels);
  EXPECT_EQ(channels, 2);  // the latest was replaced, the first still runs
  step(4800 * 2);
  ofAudioSystemGetChannelsPlaying(soundEngine.system, &channels);
  // After 9600 frames the first, non-looping 4800-frame channel has ended. Only the looping one
  // remains.
  EXPECT_EQ(channels, 1);
  EXPECT_TRUE(p.isPlaying());
}

TEST_F(Player, SettingsAreStoredAndAppliedAtTheNextPlay) {
  ofSoundPlayer p;
  p.loadFile(files.sine("a.wav", 1000, 44100, 1, 44100), false);
  p.setVolume(0.2f);
  p.setSpeed(2.0f);
  p.setPaused(true);  // nothing plays: forgotten
  // With no channel, the pause is not stored, so the next play starts audibly.
  EXPECT_FALSE(p.paused);
  p.play();
  EXPECT_EQ(p.internalFrequency, 44100.0f);
  // The speed is applied to the channel as a frequency: 44100 × 2 = 88200. internalFrequency keeps
  // the sound's own rate.
  EXPECT_EQ(channelFrequency(p), 88200.0f);
  step(2048);
  // The level is measured on the second block. Volume 0.2 times the tone's 0.5 peak gives 0.1.
  EXPECT_NEAR(peak(step(2048), 0), 0.1, 0.005);
  p.setSpeed(1.0f);
  EXPECT_EQ(channelFrequency(p), 44100.0f);

  p.setPaused(true);
  EXPECT_TRUE(p.paused);
  EXPECT_EQ(peak(step(2048), 0), 0.0f);
  // A play while paused starts the new channel paused: it counts as playing but is silent.
  p.play();  // starts paused
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(peak(step(2048), 0), 0.0f);
  p.setPaused(false);
  step(1024);
  EXPECT_NEAR(peak(step(2048), 0), 0.1, 0.005);
}

TEST_F(Player, PositionAsAFractionOfTheLength) {
  ofSoundPlayer p;
  p.loadFile(files.sine("a.wav", 1000, 48000, 1, 100000), false);
  EXPECT_EQ(p.getPosition(), 0.0f);
  p.play();
  step(25000);
  // At one sound frame per output frame, 25000 of 100000 frames is exactly 0.25.
  EXPECT_EQ(p.getPosition(), 0.25f);
  p.stop();
  EXPECT_EQ(p.getPosition(), 0.0f);

  ofSoundPlayer q;
  q.loadFile(files.sine("b.wav", 1000, 48000, 1, 44101), false);
  q.play();
  q.setPosition(0.5f);
  unsigned frame = 0;
  ofAudioChannelGetPosition(q.channel, &frame, OF_AUDIO_UNIT_FRAMES);
  EXPECT_EQ(frame, 22050u);  // truncated, not rounded
  step(100);
  // After 100 more frames at one frame per output frame: (22050 + 100) / 44101.
  EXPECT_NEAR(q.getPosition(), 22150 / 44101.0, 1e-6);
  // Outside 0..1: below goes to the start, past the end ends the channel.
  struct Outside {
    float fraction;
    bool plays;
  } outside[] = {{-0.25f, true}, {-1e12f, true}, {1.5f, false}, {1e12f, false}};
  for (const Outside& c : outside) {
    // Each round restarts from frame 0. A fraction below 0 goes back to the start, so 1024 frames
    // later the position is 1024 / 44101.
    q.play();
    step(1000);
    q.setPosition(c.fraction);
    step(1024);
    EXPECT_EQ(q.isPlaying(), c.plays) << c.fraction;
    if (c.plays) {
      EXPECT_NEAR(q.getPosition(), 1024 / 44101.0, 1e-6) << c.fraction;
    }
  }
}

TEST_F(Player, AfterCloseEverythingIsHarmless) {
  ofSoundPlayer p;
  p.loadFile(files.sine("a.wav", 1000, 48000, 1, 48000), true);
  p.play();
  step(1024);
  ofSoundCloseEngine();
  // A second close on a closed engine does nothing.
  ofSoundCloseEngine();
  EXPECT_FALSE(soundEngine.initialised);
  // The player keeps its loaded flag through the close. touchEverything then checks that its calls
  // do nothing.
  EXPECT_TRUE(p.loaded);
  touchEverything(p);
  ofSoundPlayer q;
  q.loadFile(files.sine("b.wav", 1000, 48000, 1, 48000), false);
  ofSoundCloseEngine();
  // Both destructors now stop and release on the closed engine.
}

TEST_F(Player, HaltAllAndOverallVolume) {
  ofSoundPlayer p;
  p.loadFile(files.sine("a.wav", 1000, 48000, 1, 48000), false);
  p.setOverlapping(true);
  p.play();
  p.play();
  step(1024);
  // Two in-phase channels of 0.5 each sum to a peak of 1.0, and an overall volume of 0.25 scales
  // that to 0.25.
  EXPECT_NEAR(peak(step(1024), 0), 1.0, 0.01);  // two in phase
  ofSoundSetOverallVolume(0.25f);
  step(1024);
  EXPECT_NEAR(peak(step(1024), 0), 0.25, 0.01);
  ofSoundHaltAll();
  EXPECT_FALSE(p.isPlaying());
  // The halt stops every channel, so the very next block is already silent.
  EXPECT_EQ(peak(step(1024), 0), 0.0f);
}
