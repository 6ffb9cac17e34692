// The visualiser's keys and window sizes, driven with xdotool on a private 1600 x 1200 X display
// and judged by the window's pixels, title and saved pictures.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/sound_files.h"
#include "support/stepped_track.h"
#include "support/x_session.h"
#include "utils/random.h"

namespace {
using namespace std::chrono_literals;
constexpr int screenWidth = 1600, screenHeight = 1200;
constexpr int seed = steppedSeed;
constexpr int segments = steppedSegments;

bool isRed(const std::vector<uint8_t>& rgb, int x, int y) {
  if (x < 0 || y < 0 || x >= screenWidth || y >= screenHeight) return false;
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * screenWidth + x) * 3];
  return p[0] > 150 && p[0] > p[1] + 60;
}

// Red within 2 pixels of (x, y).
bool redNear(const std::vector<uint8_t>& rgb, float x, float y) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (isRed(rgb, static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy))
        return true;
  return false;
}

class Keys : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x.ok()) << "Xvfb did not start"; }

  void start(const std::vector<std::string>& args) {
    program = std::make_unique<ChildProcess>(
        LUMETRA_PROGRAM, files.dir, std::vector<std::string>{x.environment(), "LUMETRA_AUDIO_OUTPUT=null"},
        args);
    window = x.waitForWindow(20s);
    ASSERT_NE(window, 0u) << "no window";
    const auto origin = x.windowOrigin(window);
    x.xdotool("mousemove " + std::to_string(origin.first + 500) + " " + std::to_string(origin.second + 990));
  }

  // The track of `segments` one-second tones stepping up through the bands.
  std::string steppedTrack() { return ::steppedTrack(files); }

  // The second of the stepped track being heard; -1 when none is.
  int heardSegment() { return ::heardSegment(x, window, strands, screenWidth, screenHeight); }

  // Waits until a segment from `from` on is heard and returns it.
  int waitForSegment(int from) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int k = -1;
    while ((k = heardSegment()) < from && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(100ms);
    return k;
  }

  void key(const std::string& name) { x.xdotool("key " + name); }

  int end() {
    key("Escape");
    return program->waitForExit(10s);
  }

  XSession x{screenWidth, screenHeight};
  SoundFiles files;
  Strands strands;
  std::unique_ptr<ChildProcess> program;
  Window window = 0;
};

std::vector<uint8_t> readPng(const std::string& path, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  return rgb;
}
}  // namespace

TEST_F(Keys, SpaceHoldsThePosition) {
  start({"--seed", std::to_string(seed), steppedTrack()});
  const int first = waitForSegment(1);
  const auto seen = std::chrono::steady_clock::now();
  ASSERT_GE(first, 1) << "the stepped tones show";

  key("space");
  const auto silent = std::chrono::steady_clock::now() + 10s;
  while (heardSegment() != -1 && std::chrono::steady_clock::now() < silent) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(heardSegment(), -1) << "paused: nothing is heard";
  // At most this long played between seeing `first` and the pause.
  const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - seen).count();
  std::this_thread::sleep_for(5s);
  const auto resumed = std::chrono::steady_clock::now();
  key("space");
  const int afterPause = waitForSegment(0);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
  EXPECT_GE(afterPause, first);
  EXPECT_LE(afterPause, first + 1 + static_cast<int>(played + waited)) << "the 5 s of pause did not count";
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(program->output(), "");
}

// Paused and still, the program draws only when something happens: the picture stays as it was
// through an expose and a key, and playing goes on from there. (Without --no-osd the title would
// still be fading and the volume key would show the volume.)
TEST_F(Keys, PausedThePictureStaysThroughAnExposeAndAKey) {
  start({"--seed", std::to_string(seed), "--no-osd", steppedTrack()});
  const int first = waitForSegment(1);
  ASSERT_GE(first, 1) << "the stepped tones show";
  key("space");
  const auto silent = std::chrono::steady_clock::now() + 10s;
  while (heardSegment() != -1 && std::chrono::steady_clock::now() < silent) std::this_thread::sleep_for(100ms);
  // The strands have come to rest once the window shows the same picture twice.
  std::vector<uint8_t> paused = x.grab();
  for (const auto still = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < still;) {
    std::this_thread::sleep_for(300ms);
    std::vector<uint8_t> next = x.grab();
    if (next == paused) break;
    paused = std::move(next);
  }
  // Unmapped and mapped again, the window is blank until the program draws it.
  x.xdotool("windowunmap --sync " + std::to_string(window) + " windowmap --sync " + std::to_string(window));
  const auto redrawn = std::chrono::steady_clock::now() + 10s;
  while (x.grab() != paused && std::chrono::steady_clock::now() < redrawn) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(x.grab() == paused) << "the same picture after an expose";
  key("Down");  // the volume: a key that changes nothing on screen
  const auto handled = std::chrono::steady_clock::now() + 10s;
  while (x.title(window) != "stepped.wav (volume 95 %)" && std::chrono::steady_clock::now() < handled)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(x.title(window), "stepped.wav (volume 95 %)") << "the key arrived";
  std::this_thread::sleep_for(1s);  // a frame drawn for the key would show by now
  EXPECT_TRUE(x.grab() == paused) << "the same picture after a key";
  key("space");
  EXPECT_GE(waitForSegment(first), first) << "playing goes on";
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(program->output(), "");
}

TEST_F(Keys, ArrowsSeekFiveSeconds) {
  start({"--seed", std::to_string(seed), steppedTrack()});
  ASSERT_GE(waitForSegment(1), 1) << "the stepped tones show";
  // Each seek is judged once its jump shows: the seconds it took to show may add to it.
  const auto seekShows = [this](const std::string& arrow, int from, bool forward, double& took) {
    const auto pressed = std::chrono::steady_clock::now();
    key(arrow);
    int k = from;
    while (std::chrono::steady_clock::now() < pressed + 20s) {
      k = heardSegment();
      if (k >= 0 && (forward ? k >= from + 4 : k <= from - 3)) break;
      std::this_thread::sleep_for(100ms);
    }
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    return k;
  };
  double took = 0;
  const int before = heardSegment();
  const int ahead = seekShows("Right", before, true, took);
  EXPECT_GE(ahead - before, 5);
  EXPECT_LE(ahead - before, 6 + static_cast<int>(took));
  const int back = seekShows("Left", ahead, false, took);
  EXPECT_GE(back - ahead, -5);
  EXPECT_LE(back - ahead, -4 + static_cast<int>(took));
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(program->output(), "");
}

TEST_F(Keys, WithDelayThePictureFollowsTheSoundThatMuchLater) {
  start({"--seed", std::to_string(seed), "--delay", "2000", steppedTrack()});
  const int first = waitForSegment(1);
  ASSERT_GE(first, 1);
  // Paused, nothing more is heard, but the picture still shows the two seconds before.
  const auto paused = std::chrono::steady_clock::now();
  key("space");
  int last = first;
  while (std::chrono::steady_clock::now() < paused + 20s) {
    const int k = heardSegment();
    if (k == -1) break;
    last = std::max(last, k);
    std::this_thread::sleep_for(100ms);
  }
  const double shownFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - paused).count();
  EXPECT_GE(shownFor, 1.5) << "the picture went on after the sound stopped";
  EXPECT_LE(shownFor, 20.0);
  EXPECT_GE(last, first + 1) << "and kept moving through the tones";
  EXPECT_EQ(end(), 0);
}

TEST_F(Keys, NAndPChangeTrackAndTheTitleNamesIt) {
  files.sine("one.wav", 1000, 44100, 2, 44100 * 30);
  files.sine("two.wav", 2000, 44100, 2, 44100 * 30);
  start({"one.wav", "two.wav"});
  const auto titleBecomes = [this](const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (x.title(window) != wanted && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    return x.title(window);
  };
  EXPECT_EQ(titleBecomes("one.wav"), "one.wav");
  key("n");
  EXPECT_EQ(titleBecomes("two.wav"), "two.wav");
  key("n");  // the last track without --loop: nothing after it
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(x.title(window), "two.wav");
  key("p");
  EXPECT_EQ(titleBecomes("one.wav"), "one.wav");
  EXPECT_EQ(end(), 0);
}

// The picture is still once the press has moved the strands (silence, and no title fading out 4 s
// after the start), so the window shows the saved frame before and after the save.
TEST_F(Keys, FullScreenScalesThePictureAndSSavesWhatTheWindowShows) {
  files.sine("silence.wav", 1000, 44100, 2, 44100 * 60, 0);
  start({"--seed", std::to_string(seed), "--no-osd", "silence.wav"});
  const auto countTips = [this](float left, float top, float scale) {
    const std::vector<uint8_t> rgb = x.grab();
    int found = 0;
    for (int i = 0; i < 128; ++i) found += redNear(rgb, left + strands.x[i] * scale, top + strands.rest[i] * scale);
    return found;
  };
  const auto origin = x.windowOrigin(window);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (countTips(origin.first, origin.second, 1) < 120 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_GE(countTips(origin.first, origin.second, 1), 120) << "tips at rest, unscaled";

  key("f");
  const auto sized = std::chrono::steady_clock::now() + 10s;
  while (x.windowSize(window) != std::make_pair(screenWidth, screenHeight) && std::chrono::steady_clock::now() < sized)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(x.windowSize(window), std::make_pair(screenWidth, screenHeight));
  // Without a window manager the full-screen window keeps a border: its inside starts at (1, 1).
  const auto corner = x.windowOrigin(window);
  // 1000 x 1000 scaled by 1.2 to 1200 x 1200, 200 pixels of black on either side.
  const float left = corner.first + 200.0f, top = static_cast<float>(corner.second);
  const auto drawn = std::chrono::steady_clock::now() + 10s;
  while (countTips(left, top, 1.2f) < 120 && std::chrono::steady_clock::now() < drawn)
    std::this_thread::sleep_for(100ms);
  EXPECT_GE(countTips(left, top, 1.2f), 120) << "tips at rest, scaled";
  std::vector<uint8_t> shown = x.grab();
  int barPixels = 0;
  for (int y = 0; y < screenHeight; ++y)
    for (int xx = 0; xx < screenWidth; ++xx)
      if (xx < left - 4 || xx >= left + 1204) barPixels += shown[(static_cast<size_t>(y) * screenWidth + xx) * 3] > 20;
  EXPECT_EQ(barPixels, 0) << "the bars stay black";

  // A press 360 pixels down the window is 300 down the scene: rest heights 200 to 400 there,
  // so the highest tip sits just below 1.2 x 200 = 240 in the window (unscaled it would be
  // near 1.2 x 260 = 312).
  const auto highestRed = [&] {
    const std::vector<uint8_t> rgb = x.grab();
    for (int y = 0; y < screenHeight; ++y)
      for (int xx = 0; xx < screenWidth; ++xx)
        if (isRed(rgb, xx, y)) return y - corner.second;
    return -1;
  };
  x.xdotool("mousemove " + std::to_string(corner.first + 800) + " " + std::to_string(corner.second + 360) +
            " click 1");
  const auto moved = std::chrono::steady_clock::now() + 10s;
  while (highestRed() > 300 && std::chrono::steady_clock::now() < moved) std::this_thread::sleep_for(100ms);
  const int topRow = highestRed();
  EXPECT_GE(topRow, 240 - 12);
  EXPECT_LE(topRow, 260);

  key("s");
  const auto logged = std::chrono::steady_clock::now() + 10s;
  while (program->output().empty() && std::chrono::steady_clock::now() < logged)
    std::this_thread::sleep_for(100ms);
  const std::string line = program->output();
  const std::string prefix = "OF_NOTICE: saved the picture as " + files.dir + "/lumetra-";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  ASSERT_EQ(line.size(), prefix.size() + std::strlen("YYYYMMDD-HHMMSS.png\n")) << line;
  int width = 0, height = 0;
  const std::vector<uint8_t> saved = readPng(line.substr(line.find('/'), line.size() - line.find('/') - 1), width, height);
  ASSERT_EQ(width, screenWidth);
  ASSERT_EQ(height, screenHeight);
  shown = x.grab();
  int differing = 0;
  for (int y = 0; y + corner.second < screenHeight; ++y)
    for (int xx = 0; xx + corner.first < screenWidth; ++xx)
      for (int c = 0; c < 3; ++c)
        differing += saved[(static_cast<size_t>(y) * width + xx) * 3 + c] !=
                     shown[(static_cast<size_t>(y + corner.second) * screenWidth + xx + corner.first) * 3 + c];
  EXPECT_EQ(differing, 0) << "the PNG is the picture in the window";
  EXPECT_EQ(end(), 0);
}
