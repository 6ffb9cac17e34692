// The visualiser rendered to video (lumetra --render), judged by the decoded file: streams and
// sound track, the lift of the strands against the tone that causes it, the same pictures for
// the same seed, a frame against the live sketch drawing for the same heard sound, and the
// refusals that must come before anything is written.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumetra.h"
#include "support/process.h"
#include "support/sound_files.h"
#include "support/video.h"

namespace {
using namespace std::chrono_literals;

class RenderVideo : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: run under the test command";
  }

  // Runs lumetra with args in the test's folder; returns the exit status.
  int lumetra(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    child = std::make_unique<ChildProcess>(LUMETRA_PROGRAM, files.dir, environment, args, true);
    return child->waitForExit(180s);
  }

  SoundFiles files;
  std::unique_ptr<ChildProcess> child;
};

// Pixels whose channels differ by more than 60 somewhere.
size_t changedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t changed = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[i + c] - b[i + c]) > 60) {
        ++changed;
        break;
      }
  return changed;
}

TEST_F(RenderVideo, APlaylistBecomesOneVideoWithItsSound) {
  // 0.99 s of 440 Hz, then 0.7 s of 880 Hz: 1.69 s, 51 frames at 30 fps.
  const std::string low = files.sine("1 low.wav", 440, 48000, 2, 47520);
  const std::string high = files.sine("2 high.wav", 880, 44100, 2, 30870);
  const std::string out = files.path("out.mp4");
  ASSERT_EQ(lumetra({"--render", out, "--fps", "30", "--size", "240x160", low, high}), 0) << child->errors();

  std::vector<video::Stream> s = video::streams(out);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["codec_name"], "h264");
  EXPECT_EQ(s[0]["width"], "240");
  EXPECT_EQ(s[0]["height"], "160");
  EXPECT_EQ(s[0]["r_frame_rate"], "30/1");
  const int frames = std::atoi(s[0]["nb_read_frames"].c_str());
  EXPECT_GE(frames, 51 - 1);
  EXPECT_LE(frames, 51 + 1);
  EXPECT_EQ(s[1]["codec_name"], "aac");
  EXPECT_EQ(s[1]["sample_rate"], "48000");
  EXPECT_EQ(s[1]["channels"], "2");

  const std::vector<float> track = video::sound(out);
  EXPECT_NEAR(track.size() / 2 / 48000.0, 1.69, 1 / 30.0 + 0.025);  // a frame, and AAC's last block
  EXPECT_NEAR(video::toneFrequency(track, 4800, 43200), 440, 1);
  EXPECT_NEAR(video::toneFrequency(track, 52800, 76800), 880, 2);

  const std::string errors = child->errors();
  EXPECT_NE(errors.find("lumetra: rendering 50%"), std::string::npos) << errors;
  EXPECT_NE(errors.find("lumetra: wrote " + out + ": 0:01.7 ("), std::string::npos) << errors;
}

TEST_F(RenderVideo, TheStrandsLiftInTheFrameAfterTheToneStartsAndTheSeedRepeatsThePictures) {
  // Silence, and from exactly 3.000 s a 3750 Hz tone (band 20).
  const std::string music = files.sine("sync.wav", 3750, 48000, 2, 24000, 0.3, "pad 144000s");
  const std::string out = files.path("out.mp4");
  ASSERT_EQ(lumetra({"--render", out, "--fps", "30", "--size", "400x400", "--seed", "7", music}), 0)
      << child->errors();
  const auto pictures = video::pictures(out, 400, 400);
  ASSERT_GE(pictures.size(), 100u);
  // Frame k shows the sound heard up to k / 30 s: frames 0 to 90 only silence.
  for (size_t k = 1; k <= 90; ++k) EXPECT_LT(changedPixels(pictures[0], pictures[k]), 20u) << "frame " << k;
  EXPECT_GT(changedPixels(pictures[0], pictures[91]), 200u);

  // The same music and seed again: the same pictures (the first second of them).
  const std::string again = files.path("again.mp4");
  ASSERT_EQ(lumetra({"--render", again, "--fps", "30", "--size", "400x400", "--seed", "7", "--duration", "1",
                     music}),
            0)
      << child->errors();
  const auto repeated = video::pictures(again, 400, 400);
  ASSERT_EQ(repeated.size(), 30u);
  for (size_t k = 0; k < repeated.size(); ++k) EXPECT_EQ(repeated[k], pictures[k]) << "frame " << k;
}

// The live sketch in a real window on the stepped engine, stepped as the render steps it: the
// picture it draws after `frames` frames at `fps`.
std::vector<uint8_t> liveFrame(const std::string& music, unsigned seed, int fps, int frames) {
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  ofAppGlutWindow window;
  ofOpenWindow(&window, 1000, 1000, OF_MODE_WINDOWED);
  lumetraOptions options;
  options.music = {music};
  options.seeded = true;
  options.seed = seed;
  options.osd = false;  // a render without --caption has no title over the strands
  auto* app = new ::lumetra(options);
  app->onStart();
  app->onUpdate();
  for (int k = 0; k < frames; ++k) {
    const uint64_t from = static_cast<uint64_t>(k) * 48000 / fps, to = static_cast<uint64_t>(k + 1) * 48000 / fps;
    ofAudioSystemStep(soundEngine.system, nullptr, static_cast<int>(to - from));
    app->onUpdate();
  }
  glViewport(0, 0, 1000, 1000);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ofApplyScreenProjection();
  app->onDraw();
  glFinish();
  std::vector<uint8_t> rows(1000 * 1000 * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 1000, 1000, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  std::vector<uint8_t> picture(rows.size());
  for (int y = 0; y < 1000; ++y)
    std::copy_n(&rows[static_cast<size_t>(999 - y) * 3000], 3000, &picture[static_cast<size_t>(y) * 3000]);
  ofSoundCloseEngine();
  delete app;
  return picture;
}

TEST_F(RenderVideo, AFrameIsWhatTheLiveSketchDrawsForTheSameHeardSound) {
  const std::string music = files.synth("sweep.wav", "sine 300-9000", 48000, 2, 48000 * 2, 0.4);
  const std::string out = files.path("out.mp4");
  ASSERT_EQ(lumetra({"--render", out, "--fps", "30", "--seed", "11", "--duration", "1.6", music}), 0)
      << child->errors();
  const auto pictures = video::pictures(out, 1000, 1000);
  ASSERT_EQ(pictures.size(), 48u);
  const std::vector<uint8_t> live = liveFrame(music, 11, 30, 45);
  // The video is compressed: seen through 10 x 10 blocks the same picture differs a little,
  // the frames around it much more.
  const double same = video::blockDifference(live, pictures[45], 1000, 1000, 10);
  const double before = video::blockDifference(live, pictures[44], 1000, 1000, 10);
  const double after = video::blockDifference(live, pictures[46], 1000, 1000, 10);
  std::printf("block differences: same %.1f, before %.1f, after %.1f\n", same, before, after);
  EXPECT_LT(same, 25);
  EXPECT_LT(same * 4, std::min(before, after));
}

TEST_F(RenderVideo, WhatCannotBeRenderedIsRefusedWithOneLineBeforeAnythingIsWritten) {
  const std::string music = files.sine("tone.wav", 440, 48000, 2, 4800);
  const std::string taken = files.bytes("taken.mp4", "mine");
  const std::string unwritable = geteuid() == 0 ? "/sys" : files.path("locked");
  if (geteuid() != 0) mkdir(unwritable.c_str(), 0555);
  struct Case {
    std::vector<std::string> args;
    std::string line;  // the start of what standard error says
    std::string file;  // must not exist afterwards ("" for none)
  } cases[] = {
      {{"--render", taken, music}, "lumetra: " + taken + ": file exists", ""},
      {{"--render", unwritable + "/out.mp4", music}, "lumetra: " + unwritable + ": cannot write", ""},
      {{"--render", files.path("out.mp4")}, "lumetra: --render", files.path("out.mp4")},
      {{"--render", files.path("out.mp4"), "--listen", music}, "lumetra: ", files.path("out.mp4")},
      {{"--render", files.path("out.xyz"), music}, "lumetra: " + files.path("out.xyz"), files.path("out.xyz")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    // No display reachable: only a refusal before any window gives the status expected.
    ASSERT_EQ(lumetra(c.args, {"DISPLAY=:none"}), 2) << child->errors();
    const std::string errors = child->errors();
    EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    if (!c.file.empty()) {
      EXPECT_NE(access(c.file.c_str(), F_OK), 0);
    }
  }
  EXPECT_EQ(files.read(taken), "mine");
}

}  // namespace
