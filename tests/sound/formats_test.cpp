// Formats beyond libmpg123 and libsndfile come through FFmpeg with their exact lengths and tags;
// files of 3 to 8 channels reach the mix downmixed with each channel on its side at its level.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "sound/engine/audioFormats.h"
#include "sound/player.h"
#include "support/sound_files.h"

namespace {
std::string captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// The amplitude of the component at `hz` in one side (0 left, 1 right) of 48000 Hz stereo frames.
double amplitude(const std::vector<float>& stereo, int side, double hz) {
  double re = 0, im = 0;
  const size_t frames = stereo.size() / 2;
  for (size_t i = 0; i < frames; ++i) {
    const double phase = 2 * M_PI * hz * static_cast<double>(i) / OF_AUDIO_OUTPUT_RATE;
    re += stereo[2 * i + side] * std::cos(phase);
    im += stereo[2 * i + side] * std::sin(phase);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(frames);
}
}  // namespace

class Formats : public SteppedSound {
 protected:
  // A 1500 Hz tone of `seconds` at 48000 Hz, made by ffmpeg with the given options and tags.
  std::string make(const std::string& name, const std::string& options, double seconds = 2.5) {
    const std::string out = files.path(name);
    SoundFiles::run("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=1500:r=48000:d=" + std::to_string(seconds) +
                    "' -ac 2 " + options + " -metadata title='Café Noir' -metadata artist='Ærø Band' '" + out + "'");
    return out;
  }
  // The frames ffmpeg decodes from the file.
  long ffmpegFrames(const std::string& file) {
    const std::string out = files.path("decoded.raw");
    SoundFiles::run("ffmpeg -nostdin -v error -y -i '" + file + "' -f s16le -ac 2 '" + out + "'");
    return static_cast<long>(files.read(out).size() / 4);
  }
};

TEST_F(Formats, FfmpegFormatsPlayWithExactLengthsAndTags) {
  struct Case {
    std::string name, file;
    long frames;  // 0: as ffmpeg decodes them
    bool tagged;
  } cases[] = {
      {"AAC in M4A", make("t.m4a", "-c:a aac -b:a 128k"), 120000, true},
      {"ALAC in M4A", make("a.m4a", "-c:a alac"), 120000, true},
      {"AAC in MP4", make("t.mp4", "-c:a aac"), 120000, true},
      {"WMA", make("t.wma", "-c:a wmav2"), 0, true},
      {"AC-3", make("t.ac3", "-c:a ac3"), 0, false},
  };
  for (const Case& c : cases) {
    const long frames = c.frames ? c.frames : ffmpegFrames(c.file);
    ASSERT_GT(frames, 0) << c.name;
    EXPECT_TRUE(ofSoundIsAudioFileName(c.file)) << c.name;
    for (bool streamed : {false, true}) {
      SCOPED_TRACE(c.name + (streamed ? ", streamed" : ""));
      ofSoundPlayer p;
      EXPECT_EQ(captured([&] { p.loadFile(c.file, streamed); }), "");
      ASSERT_TRUE(p.loaded);
      EXPECT_EQ(static_cast<long>(p.lengthSamples), frames);
      EXPECT_EQ(p.getTitle(), c.tagged ? "Café Noir" : "");
      EXPECT_EQ(p.getArtist(), c.tagged ? "Ærø Band" : "");
      p.play();
      const std::vector<float> heard = step(48000);
      EXPECT_NEAR(amplitude(heard, 0, 1500), 0.125 * M_SQRT1_2, 0.01);  // ffmpeg puts mono at -3 dB on each side
      EXPECT_NEAR(amplitude(heard, 1, 1500), 0.125 * M_SQRT1_2, 0.01);  // ffmpeg puts mono at -3 dB on each side
      // It plays to its end, and not a frame further.
      step(static_cast<int>(p.lengthSamples) - 48000 - 100);
      EXPECT_TRUE(p.isPlaying());
      step(200);
      EXPECT_FALSE(p.isPlaying());
    }
  }
}

TEST_F(Formats, SurroundIsDownmixedWithEachChannelOnItsSide) {
  // Six channels, each its own tone at 0.2: front left and right, centre, LFE, two surrounds.
  const double tones[] = {300, 500, 700, 900, 1100, 1300};
  const double r = M_SQRT1_2;
  const double left[] = {1, 0, r, 0, r, 0}, right[] = {0, 1, r, 0, 0, r};
  const std::string plain = files.path("plain.wav");
  SoundFiles::run("sox -D -n -r 48000 -b 16 -c 6 '" + plain +
                  "' synth 3 sine 300 sine 500 sine 700 sine 900 sine 1100 sine 1300 vol 0.2");
  // The same with the layout declared (surrounds at the sides), through libsndfile's channel
  // map and through FFmpeg's layout.
  const std::string declared = files.path("side.wav"), flac = files.path("six.flac"), ac3 = files.path("six.ac3");
  SoundFiles::run("ffmpeg -nostdin -v error -y -i '" + plain + "' -af 'aformat=channel_layouts=5.1(side)' '" +
                  declared + "'");
  SoundFiles::run("ffmpeg -nostdin -v error -y -i '" + declared + "' '" + flac + "'");
  SoundFiles::run("ffmpeg -nostdin -v error -y -i '" + declared + "' -c:a ac3 -b:a 640k '" + ac3 + "'");
  for (const std::string& file : {plain, declared, flac, ac3}) {
    SCOPED_TRACE(file);
    ofSoundPlayer p;
    p.loadFile(file, false);
    ASSERT_TRUE(p.loaded);
    p.play();
    step(24000);
    const std::vector<float> heard = step(48000);
    for (int c = 0; c < 6; ++c) {
      EXPECT_NEAR(amplitude(heard, 0, tones[c]), 0.2 * left[c], 0.01) << "channel " << c << " left";
      EXPECT_NEAR(amplitude(heard, 1, tones[c]), 0.2 * right[c], 0.01) << "channel " << c << " right";
    }
    // The spectrum reads the downmix: the centre's tone is there.
    EXPECT_GT(raw(1024)[static_cast<int>(700.0 * 2048 / 48000 + 0.5)], 0.05f);
  }
}

TEST_F(Formats, SeekingThroughFfmpegIsSampleExact) {
  // ALAC is lossless: a stream sought to frame 60000 plays the frames a memory sound, decoded
  // from the start, holds there.
  const std::string file = files.path("sweep.m4a");
  SoundFiles::run("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=300:r=48000:d=2.5,vibrato=f=7:d=0.8' -ac 2 "
                  "-c:a alac '" + file + "'");
  ofSoundPlayer memory, stream;
  memory.loadFile(file, false);
  stream.loadFile(file, true);
  ASSERT_TRUE(memory.loaded && stream.loaded);
  memory.play();
  step(60000);
  memory.stop();
  stream.play();
  stream.setPosition(60000.0f / stream.lengthSamples);
  memory.play();
  memory.setPosition(60000.0f / memory.lengthSamples);
  memory.setVolume(-1);  // the two cancel out where they hold the same frames
  const std::vector<float> difference = step(4800);
  EXPECT_GT(memory.getPosition(), 0.5f);
  EXPECT_LT(peak(difference, 0), 1e-4f);
  EXPECT_LT(peak(difference, 1), 1e-4f);
}
