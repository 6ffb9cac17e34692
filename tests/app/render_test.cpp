// Render mode, run as a separate process (the render probe, which prints one line per update
// with the frame functions' answers) and judged by the decoded video.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/offscreenContext.h"
#include "app/renderWindow.h"
#include "app/runner.h"
#include "support/process.h"
#include "support/services.h"
#include "support/sound_files.h"
#include "support/video.h"

namespace {
using namespace std::chrono_literals;

struct Update {
  long frame = 0, millis = 0;
  unsigned long long heard = 0;
  double lastFrameSeconds = 0, rate = 0;
};

std::vector<Update> updates(const std::string& output) {
  std::vector<Update> result;
  std::istringstream lines(output);
  std::string word;
  while (lines >> word) {
    if (word != "update") continue;
    Update u;
    lines >> u.frame >> u.millis >> u.heard >> u.lastFrameSeconds >> u.rate;
    result.push_back(u);
  }
  return result;
}

class RenderTest : public testing::Test {
 protected:
  // Renders MUSIC with the probe; returns the exit status.
  int render(const std::string& out, const std::string& music, int fps, double duration,
             long exitFrame = 0, const std::string& size = "64x48") {
    child = std::make_unique<ChildProcess>(
        LUMETRA_RENDER_PROBE, files.dir, std::vector<std::string>{"DISPLAY"},  // renders with no display
        std::vector<std::string>{out, music, std::to_string(fps), std::to_string(duration),
                                 std::to_string(exitFrame), size},
        true);
    return child->waitForExit(120s);
  }

  SoundFiles files;
  std::unique_ptr<ChildProcess> child;
};

// Half a second of silence, then a 1500 Hz tone (bin 8 of the probe's spectrum) to 1.25 s.
std::string silenceThenTone(const SoundFiles& files) {
  const std::string tone = files.sine("tone.wav", 1500, 48000, 2, 36000, 0.5, "pad 24000s");
  return tone;
}

TEST_F(RenderTest, FramesFollowTheVirtualClockAndTheSteppedSound) {
  const std::string music = silenceThenTone(files);
  const std::string out = files.path("out.mp4");
  // 7 frames per second: 48000 / 7 leaves a remainder that must be carried, not dropped.
  ASSERT_EQ(render(out, music, 7, 0), 0) << child->errors();

  const std::vector<Update> u = updates(child->output());
  // 1.25 s at 7 fps: frames 0 to 8 are drawn; the update after the last frame ends the render.
  ASSERT_EQ(u.size(), 10u) << child->output();
  for (size_t k = 0; k < u.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(u[k].frame, static_cast<long>(k));
    EXPECT_EQ(u[k].heard, k * 48000 / 7);
    EXPECT_EQ(u[k].millis, std::lround(k * 1000.0 / 7));
    EXPECT_NEAR(u[k].lastFrameSeconds, k == 0 ? 0.0 : 1.0 / 7, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(u[k].rate), 7.0f);
  }

  std::vector<video::Stream> s = video::streams(out);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["codec_name"], "h264");
  EXPECT_EQ(s[0]["pix_fmt"], "yuv420p");
  EXPECT_EQ(s[0]["width"], "64");
  EXPECT_EQ(s[0]["height"], "48");
  EXPECT_EQ(s[0]["r_frame_rate"], "7/1");
  EXPECT_EQ(s[0]["nb_read_frames"], "9");  // 1.25 s x 7, rounded up
  EXPECT_EQ(s[1]["codec_name"], "aac");
  EXPECT_EQ(s[1]["sample_rate"], "48000");
  EXPECT_EQ(s[1]["channels"], "2");

  const std::vector<float> track = video::sound(out);
  const double seconds = track.size() / 2 / 48000.0;
  EXPECT_GE(seconds, 1.25 - 0.01);
  EXPECT_LE(seconds, 9 / 7.0 + 1 / 7.0);  // the last frame's sound, and AAC's last block
  // The tone starts where it starts in the music: the sound track is not shifted.
  EXPECT_NEAR(static_cast<double>(video::firstLoud(track, 0.3f)), 24000, 48);
  EXPECT_NEAR(video::toneFrequency(track, 30000, 56000), 1500, 2);
  EXPECT_LT(video::toneFrequency(track, 0, 23000), 1);  // silence before the tone
}

TEST_F(RenderTest, EachPictureShowsItsTimeAndTheSoundHeardBeforeIt) {
  const std::string music = silenceThenTone(files);
  const std::string out = files.path("out.mp4");
  ASSERT_EQ(render(out, music, 20, 0, 0, "200x100"), 0) << child->errors();
  const auto pictures = video::pictures(out, 200, 100);
  // 1.25 s at 20 fps; the engine notices a sound's end at the next mix, so an end exactly on a
  // frame's boundary may add that frame.
  ASSERT_GE(pictures.size(), 25u);
  ASSERT_LE(pictures.size(), 26u);
  for (size_t k = 0; k < pictures.size(); ++k) {
    SCOPED_TRACE(k);
    const auto& p = pictures[k];
    // The white bar stands where the probe put it for k / 20 s.
    const long millis = std::lround(k * 1000.0 / 20);
    const int barX = static_cast<int>(static_cast<float>(millis % 1000) / 1000.0f * 192) + 4;
    const uint8_t* top = &p[(20 * 200 + barX) * 3];
    EXPECT_GT(top[1], 200) << "no white bar at x " << barX;
    // The red bar rises only once the tone (from 0.5 s) has been heard before the frame.
    const uint8_t* bottom = &p[(98 * 200 + 100) * 3];
    const bool red = bottom[0] > 150 && bottom[1] < 80;
    EXPECT_EQ(red, k > 10) << "frame " << k;
  }
}

// The count follows one rule at every rate: the frames from 0 up to the sound's end, the one at
// its end included (1 s at 30 fps: 31, frames 0 to 1 s).
TEST_F(RenderTest, TheFrameCountFollowsTheSoundsLengthAtEveryRate) {
  for (int rate : {48000, 44100, 32000}) {
    for (const long frames : {static_cast<long>(rate), rate * 99L / 100}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(frames) + " frames");
      const std::string music = files.sine("tone" + std::to_string(rate) + ".wav", 440, rate, 2, frames);
      const std::string out = files.path("out.mp4");
      ASSERT_EQ(render(out, music, 30, 0), 0) << child->errors();
      const long expected = static_cast<long>(std::floor(frames * 30.0 / rate + 1e-9)) + 1;
      EXPECT_EQ(video::streams(out)[0]["nb_read_frames"], std::to_string(expected));
      std::remove(out.c_str());
    }
  }
}

TEST_F(RenderTest, AnExitFromTheApplicationFinishesTheFile) {
  const std::string music = files.sine("long.wav", 440, 48000, 2, 48000 * 20);
  const std::string out = files.path("out.mkv");
  ASSERT_EQ(render(out, music, 30, 0, 12), 0) << child->errors();
  std::vector<video::Stream> s = video::streams(out);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["nb_read_frames"], "12");
  EXPECT_NE(child->errors().find("wrote " + out), std::string::npos) << child->errors();
}

TEST_F(RenderTest, TheDurationEndsTheRender) {
  const std::string music = files.sine("long.wav", 440, 48000, 2, 48000 * 20);
  const std::string out = files.path("out.mp4");
  ASSERT_EQ(render(out, music, 30, 0.5), 0) << child->errors();
  EXPECT_EQ(video::streams(out)[0]["nb_read_frames"], "15");
}

TEST_F(RenderTest, AnInterruptionLeavesAPlayableFileOfWhatWasRendered) {
  const std::string music = files.sine("long.wav", 440, 48000, 2, 48000 * 60);
  const std::string out = files.path("out.mp4");
  child = std::make_unique<ChildProcess>(
      LUMETRA_RENDER_PROBE, files.dir, std::vector<std::string>{"DISPLAY"},
      std::vector<std::string>{out, music, "30", "0", "0", "64x48"}, true);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (updates(child->output()).size() < 40 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  kill(child->pid(), SIGINT);
  ASSERT_EQ(child->waitForExit(60s), 128 + SIGINT) << child->errors();

  const std::string errors = child->errors();
  const size_t at = errors.find("interrupted: " + out + " holds the first ");
  ASSERT_NE(at, std::string::npos) << errors;
  const long frames = std::atol(errors.c_str() + errors.find('(', at) + 1);
  EXPECT_GE(frames, 40);
  std::vector<video::Stream> s = video::streams(out);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(std::atol(s[0]["nb_read_frames"].c_str()), frames);
  EXPECT_NEAR(video::sound(out).size() / 2 / 48000.0, frames / 30.0, 0.05);
}

TEST_F(RenderTest, AFailingWriteEndsWithOneLine) {
  const std::string music = files.sine("long.wav", 440, 48000, 2, 48000 * 20);
  const std::string out = files.path("out.mp4");
  // Files may grow to 20 KiB; beyond that every write fails (the signal it would raise is ignored).
  const std::string command = "cd '" + files.dir + "' && ulimit -f 20 && trap '' XFSZ && timeout 120 env -u DISPLAY " +
                              LUMETRA_RENDER_PROBE + " '" + out + "' '" + music +
                              "' 30 0 0 640x480 >/dev/null 2>errors.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string errors = files.read(files.path("errors.txt"));
  EXPECT_EQ(errors, "app_render_probe: cannot write " + out + ": File too large\n");
}

// A render in which nothing ever plays (here the sound file is missing) ends at 10 s of video,
// or at the duration when that comes first: the file is finished and plays, its sound track is
// silence, one line says so and the status is 1.
TEST_F(RenderTest, ARenderInWhichNothingPlaysEndsAndSaysTheVideoHasNoSound) {
  struct Case {
    int fps;
    double duration;
    long frames;        // ceil(10 x fps) or ceil(duration x fps), whichever is fewer
    std::string shown;  // the length as the last line gives it
  } cases[] = {
      {60, 0, 600, "0:10.0"},
      {25, 0, 250, "0:10.0"},
      {30, 2.5, 75, "0:02.5"},
  };
  const std::string missing = files.path("missing.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    const std::string out = files.path("silent" + std::to_string(c.fps) + ".mp4");
    ASSERT_EQ(render(out, missing, c.fps, c.duration), 1) << child->errors();
    const std::string errors = child->errors();
    const std::string line = "app_render_probe: wrote " + out + ": " + c.shown + " (" + std::to_string(c.frames) +
                             " frames), but the video has no sound: nothing played in it\n";
    ASSERT_GE(errors.size(), line.size()) << errors;
    EXPECT_EQ(errors.substr(errors.size() - line.size()), line) << errors;
    EXPECT_EQ(errors.find("no sound"), errors.size() - line.size() + line.find("no sound")) << "one line";
    const std::vector<Update> u = updates(child->output());
    ASSERT_EQ(u.size(), static_cast<size_t>(c.frames)) << "no update after the last frame";
    EXPECT_EQ(u.back().frame, c.frames - 1);

    std::vector<video::Stream> s = video::streams(out);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]["nb_read_frames"], std::to_string(c.frames));
    EXPECT_EQ(s[1]["codec_name"], "aac");
    const std::vector<float> track = video::sound(out);
    EXPECT_NEAR(track.size() / 2 / 48000.0, static_cast<double>(c.frames) / c.fps, 0.05);
    float loudest = 0;
    for (float v : track) loudest = std::max(loudest, std::abs(v));
    EXPECT_LT(loudest, 1e-3f) << "the sound track is silence";
  }
}

// What ofRenderCheck refuses, without creating anything.
TEST(RenderCheck, RefusesWhatCannotBeWrittenAndCreatesNothing) {
  SoundFiles files;
  const std::string existing = files.bytes("taken.mp4", "mine");
  const std::string unwritable = geteuid() == 0 ? "/sys" : files.path("locked");
  if (geteuid() != 0) mkdir(unwritable.c_str(), 0555);
  struct Case {
    std::string path;
    bool overwrite;
    int width;
    std::string expected;  // the start of the reason; empty when allowed
  } cases[] = {
      {files.path("new.mp4"), false, 1000, ""},
      {files.path("new.mkv"), false, 1000, ""},
      {files.path("new.webm"), false, 1000, ""},
      {existing, false, 1000, existing + ": file exists"},
      {existing, true, 1000, ""},
      {files.path("missing/new.mp4"), false, 1000, files.path("missing") + ": no such folder"},
      {unwritable + "/new.mp4", false, 1000, unwritable + ": cannot write in this folder"},
      {files.path("new.mov"), false, 1000, ""},
      {files.path("NEW.MP4"), false, 1000, ""},
      {files.path("new.xyz"), false, 1000, files.path("new.xyz") + ": a video file name must end in .mp4, .mov"},
      {files.path("new.wav"), false, 1000, files.path("new.wav") + ": a video file name must end in .mp4, .mov"},
      {files.path("new.avi"), false, 1000, files.path("new.avi") + ": a video file name must end in .mp4, .mov"},
      {files.path(".mp4"), false, 1000, files.path(".mp4") + ": a video file name must end in .mp4, .mov"},
      {files.path("new.mp4"), false, 999, "picture size must be even"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ofRenderSettings settings;
    settings.video.path = c.path;
    settings.overwrite = c.overwrite;
    settings.video.width = c.width;
    const std::string reason = ofRenderCheck(settings);
    EXPECT_EQ(reason.substr(0, c.expected.size()), c.expected) << reason;
    if (c.expected.empty()) {
      EXPECT_EQ(reason, "");
    }
  }
  EXPECT_EQ(files.read(existing), "mine");
  EXPECT_EQ(video::capture("ls -A '" + files.dir + "' | grep -v '^locked$'"), "taken.mp4\n");
}

// The picture is the settings' size, the one ofRenderCheck checked: a window opened at another
// size says so in one line and still draws the settings' size.
TEST(RenderWindow, OpenedAtAnotherSizeSaysSoAndDrawsTheSettingsSize) {
  ofRenderSettings settings;
  settings.video.width = 64;
  settings.video.height = 48;
  ofAppRenderWindow window(settings);
  testing::internal::CaptureStdout();
  ofOpenWindow(&window, 100, 80, 0);
  const std::string said = testing::internal::GetCapturedStdout();
  const std::string problem = ofOpenOffscreenContext();
  if (!problem.empty()) SERVICE_MISSING("no offscreen OpenGL context: " + problem);
  EXPECT_EQ(said, "OF_WARNING: ofAppRenderWindow: opened at 100 x 80, but the settings' 64 x 48 is drawn\n");
  EXPECT_EQ(ofGetViewWidth(), 64);
  EXPECT_EQ(ofGetViewHeight(), 48);
}

}  // namespace
