// The real visualiser under a private X display, driven with xdotool, judged by its pixels.
// Each check waits for the part of the music it is about to show on screen, however late the
// program's frames and sound are on a busy machine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;
constexpr int size = 1000;

// What the run's data/fab.mp3 holds. Each tone fades in and out over 0.2 s: one that started or
// stopped at once would lift every band in the frames whose analysis holds the edge, and a check
// may see any frame of a tone.
enum class Music {
  Missing,
  Bursts,  // MP3: 0-4 s silence, 4-8 s a 3750 Hz tone (band 20), 8-14 s silence, 14-18 s
           // 11250 Hz (band 60), then silence to 22 s
  Vorbis   // Ogg Vorbis under the .mp3 name: 1 s silence, then 3750 Hz to 10 s
};

// The run's folder, with data/fab.mp3 as asked.
std::string makeFolder(Music music) {
  char pattern[] = "/tmp/lumetra-e2e-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  if (music == Music::Missing) return folder;
  const std::string data = folder + "/data";
  const std::string command =
      music == Music::Bursts
          ? "mkdir -p " + data + " && cd " + data +
                " && sox -n -r 44100 -c 2 s1.wav synth 4 sine 1000 vol 0"
                " && sox -n -r 44100 -c 2 b1.wav synth 4 sine 3750 vol 0.3 fade t 0.2 4 0.2"
                " && sox -n -r 44100 -c 2 s2.wav synth 6 sine 1000 vol 0"
                " && sox -n -r 44100 -c 2 b2.wav synth 4 sine 11250 vol 0.3 fade t 0.2 4 0.2"
                " && sox s1.wav b1.wav s2.wav b2.wav s1.wav all.wav"
                " && lame --quiet -b 192 all.wav fab.mp3 && rm -f *.wav"
          : "mkdir -p " + data + " && cd " + data +
                " && sox -n -r 44100 -c 2 -t ogg fab.mp3 synth 10 sine 3750 vol 0.3 fade t 0.2 10 0.2 pad 1 0";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return folder;
}

// What a screen grab shows of the strands.
struct Scene {
  int tips = 0;                          // tip detections (one or two per tip in sight)
  int tipTop = size, tipBottom = -1;     // rows of the highest and lowest tip centres
  int tipsAbove = 0;                     // tips whose centre is above `above`
  int bottomColumns = 0;                 // red columns in the bottom rows
  bool innerGlow = false, outerGlow = false;
};

const uint8_t* at(const std::vector<uint8_t>& rgb, int x, int y) {
  return &rgb[(static_cast<size_t>(y) * size + x) * 3];
}

// A tip is a small red disc inside a light grey ring (the inner glow): a red pixel with light
// pixels 8 pixels away on at least three sides. Lines are red without such a ring, and the
// faint outer glows are never that light where a red line still shows through them.
bool isTipCentre(const std::vector<uint8_t>& rgb, int x, int y) {
  const uint8_t* p = at(rgb, x, y);
  if (p[0] < 180 || p[1] > 60 || p[2] > 60) return false;
  int light = 0;
  const int offsets[4][2] = {{8, 0}, {-8, 0}, {0, 8}, {0, -8}};
  for (const auto& o : offsets) {
    const int rx = x + o[0], ry = y + o[1];
    if (rx < 0 || ry < 0 || rx >= size || ry >= size) continue;
    const uint8_t* q = at(rgb, rx, ry);
    if (std::min({q[0], q[1], q[2]}) > 90) ++light;
  }
  return light >= 3;
}

Scene look(const std::vector<uint8_t>& rgb, int above) {
  Scene s;
  // Per tip: the first pixel found and the sums of the rows and count of all found, whose mean
  // is the disc's centre (the first pixel is near its top).
  struct Tip {
    int x, y, rows, count;
  };
  std::vector<Tip> tips;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint8_t* p = at(rgb, x, y);
      const bool grey = std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12;
      if (grey && p[0] > 110 && p[0] < 165) s.innerGlow = true;
      if (grey && p[0] > 10 && p[0] < 32) s.outerGlow = true;
      if (!isTipCentre(rgb, x, y)) continue;
      Tip* known = nullptr;
      for (Tip& t : tips)
        if (std::abs(t.x - x) < 10 && std::abs(t.y - y) < 10) known = &t;
      if (!known) known = &tips.emplace_back(Tip{x, y, 0, 0});
      known->rows += y;
      known->count++;
    }
  for (const Tip& t : tips) {
    const int y = (t.rows + t.count / 2) / t.count;
    s.tipTop = std::min(s.tipTop, y);
    s.tipBottom = std::max(s.tipBottom, y);
    if (y < above - 5) s.tipsAbove++;
  }
  s.tips = static_cast<int>(tips.size());
  for (int x = 0; x < size; ++x)
    for (int y = size - 8; y < size; ++y) {
      const uint8_t* p = at(rgb, x, y);
      if (p[0] > 100 && p[1] < 60) {
        s.bottomColumns++;
        break;
      }
    }
  return s;
}

class Visualiser : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  }

  // Starts the program, waits for its window to show the strands and returns what it showed
  // first.
  Scene start(Music music) {
    folder = makeFolder(music);
    // A larger output buffer than the default 40 ms, so that a busy machine does not starve the
    // sound server and a dropout warning join the log the test expects empty.
    program = std::make_unique<ChildProcess>(LUMETRA_PROGRAM, folder,
                                             std::vector<std::string>{x.environment(), "LUMETRA_AUDIO_LATENCY=300"});
    window = x.waitForWindow(20s);
    EXPECT_NE(window, 0u) << "no window";
    const Scene first = waitFor(400, [](const Scene& s) { return s.tips >= 64; });
    x.xdotool("mousemove 500 990");  // keys go to the window under the pointer
    return first;
  }

  // Looks at the screen until it shows a scene `wanted` accepts (or for 30 s) and returns the
  // scene; tips count as above when above `above`.
  template <typename Wanted>
  Scene waitFor(int above, Wanted wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    Scene s = look(x.grab(), above);
    while (!wanted(s) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      s = look(x.grab(), above);
    }
    std::printf("%d tips in rows %d-%d, %d above %d\n", s.tips, s.tipTop, s.tipBottom, s.tipsAbove, above);
    return s;
  }

  int endWithEscape() {
    x.xdotool("key Escape");
    return program->waitForExit(10s);
  }

  void TearDown() override {
    if (!folder.empty()) std::system(("rm -rf " + folder).c_str());
  }

  XSession x{size, size};
  std::string folder;
  std::unique_ptr<ChildProcess> program;
  Window window = 0;
};
}  // namespace

TEST_F(Visualiser, StrandsRestRiseWithTheirBandsAndFollowAPress) {
  // The first picture comes in the first 4 s of silence.
  const Scene silence = start(Music::Bursts);
  EXPECT_GE(silence.tips, 64) << "most tips are in sight";
  EXPECT_GE(silence.tipTop, 400 - 5);
  EXPECT_LE(silence.tipBottom, 600 + 5);
  EXPECT_GE(silence.bottomColumns, 60) << "strands reach the bottom edge";
  EXPECT_TRUE(silence.innerGlow);
  EXPECT_TRUE(silence.outerGlow);

  const Scene burst = waitFor(400, [](const Scene& s) { return s.tipsAbove >= 1; });
  EXPECT_GE(burst.tipsAbove, 1) << "the bursting band's strand rises";
  EXPECT_LE(burst.tipsAbove, 5) << "only the strands of the bursting band and its neighbours";
  EXPECT_LE(burst.tipBottom, 600 + 5);

  // In the silence after the first burst, a press moves where the strands rest.
  const Scene after = waitFor(400, [](const Scene& s) { return s.tips >= 64 && s.tipsAbove == 0; });
  ASSERT_EQ(after.tipsAbove, 0) << "the first burst ends";
  x.xdotool("mousemove 500 300 click 1");
  const Scene pressed = waitFor(200, [](const Scene& s) { return s.tips >= 64 && s.tipBottom <= 400 + 5; });
  EXPECT_GE(pressed.tipTop, 200 - 5);
  EXPECT_LE(pressed.tipBottom, 400 + 5);
  EXPECT_EQ(pressed.tipsAbove, 0);

  const Scene second = waitFor(200, [](const Scene& s) { return s.tipsAbove >= 1; });
  EXPECT_GE(second.tipsAbove, 1) << "the second burst lifts another band";
  EXPECT_LE(second.tipsAbove, 5);

  EXPECT_EQ(endWithEscape(), 0);
  EXPECT_EQ(program->output(), "");
}

TEST_F(Visualiser, MusicInAnotherFormatUnderTheMp3NameLiftsTheStrands) {
  start(Music::Vorbis);
  const Scene tone = waitFor(400, [](const Scene& s) { return s.tipsAbove >= 1; });
  EXPECT_GE(tone.tipsAbove, 1) << "the tone's strand rises";
  EXPECT_LE(tone.tipsAbove, 5) << "only the strands of the tone's band and its neighbours";
  EXPECT_EQ(endWithEscape(), 0);
  EXPECT_EQ(program->output(), "");
}

TEST_F(Visualiser, ClosingTheWindowEndsWithStatusZero) {
  start(Music::Bursts);
  x.requestClose(window);
  EXPECT_EQ(program->waitForExit(10s), 0);
}

TEST_F(Visualiser, WithoutTheMusicFileItSaysSoAndTheStrandsRest) {
  const Scene rest = start(Music::Missing);
  EXPECT_GE(rest.tips, 64);
  EXPECT_GE(rest.tipTop, 400 - 5);
  EXPECT_LE(rest.tipBottom, 600 + 5);
  EXPECT_EQ(endWithEscape(), 0);
  EXPECT_EQ(program->output(), "OF_ERROR: ofSoundPlayer: Could not load sound file data/fab.mp3\n");
}
