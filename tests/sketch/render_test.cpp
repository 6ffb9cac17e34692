// The visualiser rendered to video (lumetra --render), judged by the decoded file: streams and
// sound track, the lift of the strands against the tone that causes it, the same pictures for
// the same seed, a frame against the live sketch drawing for the same heard sound, and the
// refusals that must come before anything is written. The program renders with no display at
// all: every run here has DISPLAY unset.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumetra.h"
#include "music/beat_music.h"
#include "support/offscreen.h"
#include "support/process.h"
#include "support/sound_files.h"
#include "support/video.h"

namespace {
using namespace std::chrono_literals;

class RenderVideo : public testing::Test {
 protected:
  // Runs lumetra with args in the test's folder, with no display and the given NAME=VALUE
  // settings; returns the exit status.
  int lumetra(const std::vector<std::string>& args, std::vector<std::string> environment = {}) {
    // A name without a value takes the variable out of the child's environment.
    environment.push_back("DISPLAY");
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
  // 0.99 s of 440 Hz, then 0.7 s of 880 Hz: 1.69 s, 51 frames at 30 fps; between them a file
  // with no sound, left out with its line.
  const std::string low = files.sine("1 low.wav", 440, 48000, 2, 47520);
  const std::string broken = files.bytes("2 broken.mp3", "not music");
  const std::string high = files.sine("3 high.wav", 880, 44100, 2, 30870);
  const std::string out = files.path("out.mp4");
  ASSERT_EQ(lumetra({"--render", out, "--fps", "30", "--size", "240x160", low, broken, high}), 0)
      << child->errors();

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
  EXPECT_EQ(errors.rfind("lumetra: " + broken + ": no sound in it can be decoded; left out of the video\n", 0), 0u)
      << errors;
}

TEST_F(RenderVideo, OneFrameIsCalledOneFrame) {
  const std::string music = files.sine("tone.wav", 440, 48000, 2, 4800);
  const std::string out = files.path("out.mkv");
  ASSERT_EQ(lumetra({"--render", out, "--fps", "30", "--duration", "0.02", "--size", "64x64", music}), 0)
      << child->errors();
  EXPECT_NE(child->errors().find(": 0:00.0 (1 frame) in "), std::string::npos) << child->errors();
}

// The picture at any size is the 1000 x 1000 picture of the same moment, scaled to fit and
// centred, with black bars where the proportions differ. Judged by the glows (the green
// channel): thin lines are drawn at least a pixel wide at every size, so the red of the
// strands is denser in a small picture than in a large one scaled down.
TEST_F(RenderVideo, EverySizeShowsTheWholeSceneFittedWithBlackBars) {
  const std::string music = files.synth("sweep.wav", "sine 300-9000", 48000, 2, 48000, 0.4);
  const int frame = 10;
  auto render = [&](const std::string& size) {
    const std::string out = files.path(size + ".mp4");
    EXPECT_EQ(lumetra({"--render", out, "--fps", "30", "--seed", "5", "--duration", "0.4", "--size", size, music}), 0)
        << child->errors();
    return out;
  };
  const std::string scene = render("1000x1000");
  struct Size {
    int width, height;
  } sizes[] = {{500, 500}, {1920, 1080}, {1080, 1920}};
  for (const Size& size : sizes) {
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    SCOPED_TRACE(name);
    const std::string out = render(name);
    const std::vector<uint8_t> picture = video::scaledPicture(out, frame, size.width, size.height);
    ASSERT_FALSE(picture.empty());
    const ofFitRect fit = ofFitScene(1000, 1000, size.width, size.height);
    const std::vector<uint8_t> expected = video::scaledPicture(scene, frame, fit.width, fit.height);
    ASSERT_FALSE(expected.empty());
    // Compression smears colour a few pixels across the scene's edge.
    const int edge = 8;
    std::vector<uint8_t> insideGreen, expectedGreen;
    int brightestBar = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        const uint8_t* p = &picture[(static_cast<size_t>(y) * size.width + x) * 3];
        const int sx = x - fit.x, sy = y - fit.y;
        if (sx >= 0 && sx < fit.width && sy >= 0 && sy < fit.height) {
          insideGreen.insert(insideGreen.end(), 3, p[1]);
          expectedGreen.insert(expectedGreen.end(), 3, expected[(static_cast<size_t>(sy) * fit.width + sx) * 3 + 1]);
        } else if (sx < -edge || sx >= fit.width + edge || sy < -edge || sy >= fit.height + edge) {
          brightestBar = std::max({brightestBar, static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])});
        }
      }
    EXPECT_LE(brightestBar, 8);
    const double difference = video::blockDifference(expectedGreen, insideGreen, fit.width, fit.height, 10);
    std::printf("%s: glows differ from the scaled scene by %.1f, bars at most %d\n", name.c_str(), difference,
                brightestBar);
    EXPECT_LT(difference, 25);
  }
}

TEST_F(RenderVideo, ASineSplitIntoFilesIsOneContinuousSineInTheVideo) {
  // A 1000 Hz sine of 3.125 s cut into five files, with a file that does not load between two of
  // them; as WAV parts at 48000 Hz and as MP3 parts (44100 Hz) encoded one by one by lame. Each
  // part ends in the middle of a frame's sound, where a track started by the next frame would
  // leave half a frame's gap.
  const std::string whole = files.sine("whole.wav", 1000, 48000, 2, 150000);
  const std::string mp3Whole = files.sine("whole44.wav", 1000, 44100, 2, 137810);
  files.bytes("broken.wav", "RIFF but not a sound");
  for (const std::string kind : {"wav", "mp3"}) {
    SCOPED_TRACE(kind);
    std::vector<std::string> args = {"--render", files.path(kind + ".mp4"), "--fps", "20", "--size", "160x160"};
    for (int i = 0; i < 5; ++i) {
      const std::string part = files.path(kind + std::to_string(i) + ".wav");
      const long frames = kind == "wav" ? 30000 : 27562;
      SoundFiles::run("sox '" + (kind == "wav" ? whole : mp3Whole) + "' '" + part + "' trim " +
                      std::to_string(i * frames) + "s " + std::to_string(frames) + "s");
      args.push_back(kind == "wav" ? part : files.mp3(kind + std::to_string(i) + ".mp3", part, "-b 192"));
      if (i == 2) args.push_back(files.path("broken.wav"));
    }
    ASSERT_EQ(lumetra(args), 0) << child->errors();
    const std::vector<float> track = video::sound(files.path(kind + ".mp4"));
    ASSERT_GE(track.size() / 2, 150000u - 2400);
    // Every 5 ms from 0.05 s to 3.075 s holds the sine's level: no gap, no dip at the joins.
    double lowest = 1;
    size_t at = 0;
    for (size_t from = 2400; from + 240 <= 147600; from += 60) {
      double sum = 0;
      for (size_t i = from; i < from + 240; ++i) sum += double(track[2 * i]) * track[2 * i];
      const double level = std::sqrt(2 * sum / 240);
      if (level < lowest) lowest = level, at = from;
    }
    EXPECT_GT(lowest, 0.45) << "at frame " << at;
  }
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

// The live sketch drawing offscreen on the stepped engine, stepped as the render steps it: the
// picture it draws after `frames` frames at `fps`; empty when no context can be made.
std::vector<uint8_t> liveFrame(const std::string& music, unsigned seed, int fps, int frames) {
  OffscreenTarget target(1000, 1000);
  if (!target.problem().empty()) return {};
  ofAppBaseWindow window;  // answers the sketch's window calls (its title) neutrally
  ofOpenWindow(&window, 1000, 1000, OF_MODE_WINDOWED);
  ofSetupDrawingDefaults();
  ofSetViewSize(1000, 1000);
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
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
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ofApplyScreenProjection();
  app->onDraw();
  glFinish();
  std::vector<uint8_t> rows(1000 * 1000 * 3);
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
  ASSERT_FALSE(live.empty()) << "no offscreen OpenGL context";
  // The video is compressed: seen through 10 x 10 blocks the same picture differs a little,
  // the frames around it much more.
  const double same = video::blockDifference(live, pictures[45], 1000, 1000, 10);
  const double before = video::blockDifference(live, pictures[44], 1000, 1000, 10);
  const double after = video::blockDifference(live, pictures[46], 1000, 1000, 10);
  std::printf("block differences: same %.1f, before %.1f, after %.1f\n", same, before, after);
  EXPECT_LT(same, 25);
  EXPECT_LT(same * 4, std::min(before, after));
}

// Whitish pixels: the glows' circles, not the red strands.
size_t glowPixels(const std::vector<uint8_t>& rgb) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i + 1] > 60 && rgb[i + 2] > 60;
  return n;
}

TEST_F(RenderVideo, WithPulseTheGlowsSwellRightAfterEachKick) {
  // Kicks every half second; frame k shows what is heard up to k / 30 s.
  const BeatMusic m = makeBeatMusic(120, 4);
  const std::string music = files.path("beat.wav");
  ASSERT_TRUE(writeBeatWav(music, m.samples));
  const std::string plain = files.path("plain.mp4"), pulsed = files.path("pulsed.mp4");
  ASSERT_EQ(lumetra({"--render", plain, "--fps", "30", "--size", "400x400", "--seed", "7", music}), 0)
      << child->errors();
  ASSERT_EQ(lumetra({"--render", pulsed, "--fps", "30", "--size", "400x400", "--seed", "7", "--pulse", music}), 0)
      << child->errors();
  const auto a = video::pictures(plain, 400, 400), b = video::pictures(pulsed, 400, 400);
  ASSERT_EQ(a.size(), b.size());
  for (double kick : m.kicks) {
    const size_t k = static_cast<size_t>(std::lround(kick * 30));
    if (k < 1 || k + 2 >= a.size()) continue;
    // Just before the kick (more than 150 ms after the one before) the glows are as without
    // --pulse; 67 ms after it they have swollen.
    const long before = long(glowPixels(b[k - 1])) - long(glowPixels(a[k - 1]));
    const long after = long(glowPixels(b[k + 2])) - long(glowPixels(a[k + 2]));
    std::printf("kick at %.1f s: glow pixels over the plain video, before %ld, after %ld\n", kick, before, after);
    EXPECT_LT(std::labs(before), 200) << "kick at " << kick;
    EXPECT_GT(after, 2000) << "kick at " << kick;
  }
}

// The render mixes the sound ahead of the picture, so the swell starts on the first frame after
// each kick: frame k + 1 for a kick heard from k / 30 s on.
TEST_F(RenderVideo, WithPulseTheSwellStartsOnTheFirstFrameAfterEachKick) {
  const BeatMusic m = makeBeatMusic(120, 3);
  const std::string music = files.path("beat.wav");
  ASSERT_TRUE(writeBeatWav(music, m.samples));
  const std::string plain = files.path("plain.mp4"), pulsed = files.path("pulsed.mp4");
  for (const std::string& out : {plain, pulsed}) {
    std::vector<std::string> args = {"--render", out, "--fps", "30", "--size", "400x400", "--seed", "7", music};
    if (out == pulsed) args.insert(args.end() - 1, "--pulse");
    ASSERT_EQ(lumetra(args), 0) << child->errors();
  }
  const auto a = video::pictures(plain, 400, 400), b = video::pictures(pulsed, 400, 400);
  ASSERT_EQ(a.size(), b.size());
  for (double kick : m.kicks) {
    const size_t k = static_cast<size_t>(std::lround(kick * 30));
    if (k < 1 || k + 1 >= a.size()) continue;
    const long first = long(glowPixels(b[k + 1])) - long(glowPixels(a[k + 1]));
    std::printf("kick at %.1f s: glow pixels over the plain video on the first frame after it, %ld\n", kick, first);
    EXPECT_GT(first, 2000) << "kick at " << kick;
  }
}

TEST_F(RenderVideo, WhatCannotBeRenderedIsRefusedWithOneLineBeforeAnythingIsWritten) {
  const std::string music = files.sine("tone.wav", 440, 48000, 2, 4800);
  const std::string taken = files.bytes("taken.mp4", "mine");
  const std::string empty = files.bytes("empty.mp3", "");
  const std::string empty2 = files.bytes("noise.ogg", "not music");
  const std::string unwritable = geteuid() == 0 ? "/sys" : files.path("locked");
  if (geteuid() != 0) mkdir(unwritable.c_str(), 0555);
  struct Case {
    std::vector<std::string> args;
    std::string line;  // the start of what standard error says
    std::string file;  // must not exist afterwards ("" for none)
    std::vector<std::string> environment = {};
  } cases[] = {
      {{"--render", taken, music}, "lumetra: " + taken + ": file exists", ""},
      {{"--render", unwritable + "/out.mp4", music}, "lumetra: " + unwritable + ": cannot write", ""},
      {{"--render", files.path("out.mp4")}, "lumetra: --render", files.path("out.mp4")},
      {{"--render", files.path("out.mp4"), "--listen", music}, "lumetra: ", files.path("out.mp4")},
      {{"--render", files.path("out.xyz"), music}, "lumetra: " + files.path("out.xyz") + ": a video file name must end in .mp4, .mov or .mkv (H.264 and AAC) or .webm (VP9 and Opus)", files.path("out.xyz")},
      {{"--render", files.path("out.avi"), music}, "lumetra: " + files.path("out.avi") + ": a video file name must end in", files.path("out.avi")},
      {{"--render", files.path("out.ts"), music}, "lumetra: " + files.path("out.ts") + ": a video file name must end in", files.path("out.ts")},
      {{"--render", "/proc/out.mp4", music}, "lumetra: /proc: cannot write in this folder\n", ""},
      {{"--render", files.path("out.mp4"), empty}, "lumetra: " + empty + ": no sound in it can be decoded; nothing to render\n", files.path("out.mp4")},
      {{"--render", files.path("out.mp4"), empty, empty2}, "lumetra: no sound can be decoded in any of the 2 files; nothing to render\n", files.path("out.mp4")},
      // EGL with no driver to offer: no context, so no render.
      {{"--render", files.path("out.mp4"), music}, "lumetra: no OpenGL without a display: ", files.path("out.mp4"),
       {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ASSERT_EQ(lumetra(c.args, c.environment), 2) << child->errors();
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
