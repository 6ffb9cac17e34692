// The visualiser's text over the picture: the title as a track starts, the status line of the I
// key, none without arguments or with --no-osd, and --caption in a render. Judged by white
// pixels in the bottom of the picture, where the strands are red and no glow reaches, and by
// where the text's ink lies against the font's own measure of the expected words.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fitText.h"
#include "graphics/font.h"
#include "support/image_files.h"
#include "support/process.h"
#include "support/sound_files.h"
#include "support/video.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;
constexpr int size = 1000, screenWidth = 1700, screenHeight = 1200;

bool isWhite(const uint8_t* p, int level = 180) { return p[0] > level && p[1] > level && p[2] > level; }

// Columns and rows of white ink in rows [top, bottom) of a width-wide RGB picture.
struct Ink {
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
  bool any() const { return right >= 0; }
};

Ink whiteIn(const std::vector<uint8_t>& rgb, int width, int top, int bottom, int level = 180) {
  Ink ink;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x)
      if (isWhite(&rgb[(static_cast<size_t>(y) * width + x) * 3], level)) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

// Centred text of this advance width lies within it, and fills most of it.
void expectCentredText(const Ink& ink, float advance, int width, int slack) {
  ASSERT_TRUE(ink.any());
  EXPECT_GE(ink.left, (width - advance) / 2 - slack);
  EXPECT_LE(ink.right, (width + advance) / 2 + slack);
  EXPECT_GT(ink.right - ink.left, advance * 0.8f);
}

float advance(const char* pattern, float pixels, const std::string& text) {
  ofFont font;
  EXPECT_TRUE(font.load(pattern, pixels));
  return font.width(text);
}

class Osd : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x.ok()) << "Xvfb did not start"; }

  void start(const std::vector<std::string>& args) {
    program = std::make_unique<ChildProcess>(
        LUMETRA_PROGRAM, files.dir, std::vector<std::string>{x.environment(), "LUMETRA_AUDIO_OUTPUT=null"}, args);
    window = x.waitForWindow(20s);
    ASSERT_NE(window, 0u) << "no window";
    // Keys go to the window under the pointer.
    const auto origin = x.windowOrigin(window);
    x.xdotool("mousemove " + std::to_string(origin.first + 500) + " " + std::to_string(origin.second + 500));
  }

  // The window's picture (width x height), RGB rows.
  std::vector<uint8_t> picture(int width = size, int height = size) {
    const auto origin = x.windowOrigin(window);
    const std::vector<uint8_t> screen = x.grab();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < height; ++y)
      for (int col = 0; col < width; ++col)
        for (int c = 0; c < 3; ++c)
          if (origin.second + y >= 0 && origin.second + y < screenHeight && origin.first + col >= 0 &&
              origin.first + col < screenWidth)
          rgb[(static_cast<size_t>(y) * width + col) * 3 + c] =
              screen[(static_cast<size_t>(origin.second + y) * screenWidth + origin.first + col) * 3 + c];
    return rgb;
  }

  // White ink in the bottom rows [top, 1000) of the window.
  Ink bottomInk(int top = 800) { return whiteIn(picture(), size, top, size); }

  // Waits up to timeout for shown() to hold; returns whether it did.
  template <typename F>
  bool waitFor(F shown, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!shown()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  int end() {
    x.xdotool("key Escape");
    return program->waitForExit(10s);
  }

  XSession x{screenWidth, screenHeight};
  SoundFiles files;
  std::unique_ptr<ChildProcess> program;
  Window window = 0;
};
}  // namespace

TEST_F(Osd, TheTitleFadesInAsATrackStartsAndOutAgain) {
  files.sine("quiet.wav", 1000, 44100, 2, 44100 * 20, 0);
  files.mp3("tagged.mp3", files.path("quiet.wav"), "-b 64 --tt 'Night Drive' --ta 'The Strands'");
  start({"tagged.mp3"});
  ASSERT_TRUE(waitFor([&] { return bottomInk().any(); }, 10s)) << "the title shows";
  const std::vector<uint8_t> shown = picture();
  // Title above artist, each centred; both gone again after 4 s and the fade.
  const Ink artist = whiteIn(shown, size, 955, size);
  const Ink title = whiteIn(shown, size, 800, 950);
  expectCentredText(title, advance("DejaVu Sans:bold", 44, "Night Drive"), size, 2);
  expectCentredText(artist, advance("DejaVu Sans", 28, "The Strands"), size, 2);
  EXPECT_TRUE(waitFor([&] { return !bottomInk().any(); }, 15s)) << "the title goes";
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(program->output(), "");
}

TEST_F(Osd, IShowsTheStatusLineAndSSavesItWithThePicture) {
  files.sine("quiet.wav", 1000, 44100, 2, 44100 * 30, 0);
  start({"quiet.wav"});
  x.xdotool("key i");
  // The status line: the file name (no tags) and the times, and the position line under it.
  const auto positionLine = [&] {
    const std::vector<uint8_t> p = picture();
    int longest = 0;
    for (int y = 990; y < size; ++y) {
      int run = 2;  // the window's first column may lie off the screen
      while (run < size && isWhite(&p[(static_cast<size_t>(y) * size + run) * 3], 120)) ++run;
      longest = std::max(longest, run - 2);
    }
    return longest;
  };
  ASSERT_TRUE(waitFor([&] { return positionLine() > 10; }, 15s)) << "the position line shows";
  const int early = positionLine();
  expectCentredText(whiteIn(picture(), size, 960, 995), advance("DejaVu Sans", 22, "quiet.wav   0:00 / 0:30"), size, 2);
  EXPECT_TRUE(waitFor([&] { return positionLine() > early + 30; }, 15s)) << "and grows as the track plays";

  x.xdotool("key s");
  ASSERT_TRUE(waitFor([&] { return !program->output().empty(); }, 10s));
  const std::string line = program->output();
  const std::string path = line.substr(line.find('/'), line.size() - line.find('/') - 1);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << line;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> saved(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, saved.data(), 0, nullptr));
  EXPECT_TRUE(whiteIn(saved, size, 960, 995).any()) << "the saved picture has the status line";

  x.xdotool("key i");
  EXPECT_TRUE(waitFor([&] { return !bottomInk().any(); }, 15s)) << "I again hides it";
  EXPECT_EQ(end(), 0);
}

TEST_F(Osd, TheStatusLineShowsTheCoverBesideTheTitle) {
  files.sine("quiet.wav", 1000, 44100, 2, 44100 * 30, 0);
  TestPicture green = quarters(64, 64);
  for (size_t i = 0; i < green.rgba.size(); i += 4) green.rgba[i] = green.rgba[i + 2] = 0, green.rgba[i + 1] = 255;
  files.bytes("cover.png", encodePng(green, PngKind::rgba8));
  start({"quiet.wav"});
  x.xdotool("key i");
  // Full green: the thumbnail (the background behind is the same green, darkened).
  const auto thumbnail = [&] {
    const std::vector<uint8_t> p = picture();
    Ink ink;
    for (int y = 900; y < size; ++y)
      for (int col = 0; col < size; ++col) {
        const uint8_t* px = &p[(static_cast<size_t>(y) * size + col) * 3];
        if (px[1] > 200 && px[0] < 60 && px[2] < 60) {
          ink.left = std::min(ink.left, col), ink.right = std::max(ink.right, col);
          ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        }
      }
    return ink;
  };
  ASSERT_TRUE(waitFor([&] { return thumbnail().any(); }, 15s)) << "the thumbnail shows";
  const Ink cover = thumbnail(), text = whiteIn(picture(), size, 960, 995);
  EXPECT_NEAR(cover.right - cover.left, 33, 2);
  EXPECT_NEAR(cover.bottom - cover.top, 33, 2);
  EXPECT_GT(cover.top, 950);
  EXPECT_LT(cover.right, text.left);
  EXPECT_GT(cover.right, text.left - 20) << "beside the title";
  EXPECT_EQ(end(), 0);
}

TEST_F(Osd, NoTextWithoutArgumentsOrWithNoOsd) {
  const std::string dataFolder = files.path("data");
  SoundFiles::run("mkdir -p '" + dataFolder + "' && sox -n -r 44100 -c 2 '" + dataFolder +
                  "/fab.wav' synth 8 sine 1000 vol 0 && lame --quiet -b 64 '" + dataFolder + "/fab.wav' '" +
                  dataFolder + "/fab.mp3'");
  files.sine("quiet.wav", 1000, 44100, 2, 44100 * 20, 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--no-osd", "quiet.wav"}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    start(args);
    x.xdotool("key i");
    // Longer than a title would take to fade in, with the status line asked for.
    const auto until = std::chrono::steady_clock::now() + 3s;
    bool white = false;
    while (!white && std::chrono::steady_clock::now() < until) {
      white = whiteIn(picture(), size, 700, size, 100).any();
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(white);
    EXPECT_EQ(end(), 0);
    EXPECT_EQ(program->output(), "");
  }
}

TEST_F(Osd, LongTitlesTakeTwoLinesAndTheStatusLineKeepsItsTimes) {
  files.sine("quiet.wav", 1000, 44100, 2, 44100 * 30, 0);
  std::string title;
  while (title.size() < 300) title += "Symphonic Variations on a Theme ";
  title.resize(300);
  const std::string artist = "The Orchestra of the Strands and Its Many Guests From Far and Wide";
  files.mp3("long.mp3", files.path("quiet.wav"), "-b 64 --tt '" + title + "' --ta '" + artist + "'");
  start({"long.mp3"});
  // Faded in: the ink at full white.
  ASSERT_TRUE(waitFor([&] { return whiteIn(picture(), size, 600, size, 250).any(); }, 10s)) << "the title shows";
  const std::vector<uint8_t> shown = picture();
  // Two lines of title within the margins, and the artist shortened under them.
  const float room = size - 2 * 24;
  const Ink titleInk = whiteIn(shown, size, 700, 950);
  ASSERT_TRUE(titleInk.any());
  EXPECT_GE(titleInk.left, 24 - 2);
  EXPECT_LE(titleInk.right, size - 24 + 2);
  ofFont titleFont;
  ASSERT_TRUE(titleFont.load("DejaVu Sans:bold", 44));
  EXPECT_GT(titleInk.bottom - titleInk.top, titleFont.lineHeight()) << "two lines";
  lumetraFittedFont artistFont;
  ASSERT_TRUE(artistFont.load("DejaVu Sans", 28));
  expectCentredText(whiteIn(shown, size, 955, size), artistFont.font().width(artistFont.shorten(artist, room)), size, 2);

  // The status line: the heading shortened, the times whole at its end.
  x.xdotool("key i");
  lumetraFittedFont statusFont;
  ASSERT_TRUE(statusFont.load("DejaVu Sans", 22));
  const std::string times = "   0:00 / 0:30";  // each digit as wide as any other
  const std::string line = statusFont.shorten(title + " \u2014 " + artist, room - statusFont.font().width(times)) + times;
  const float expected = statusFont.font().width(line);
  const auto statusAlone = [&] {
    const std::vector<uint8_t> p = picture();
    return !whiteIn(p, size, 700, 955).any() && whiteIn(p, size, 960, 995).any();
  };
  ASSERT_TRUE(waitFor(statusAlone, 15s)) << "the title goes, the status line stays";
  const Ink status = whiteIn(picture(), size, 960, 995);
  expectCentredText(status, expected, size, 2);
  EXPECT_GT(expected, room - 40) << "the line uses the width";
  EXPECT_EQ(end(), 0);
}

TEST_F(Osd, AWideWindowGivesTheTextItsWholeWidth) {
  constexpr int width = 1600, height = 900;
  files.sine("quiet.wav", 1000, 44100, 2, 44100 * 20, 0);
  const std::string title = "A Title Wider Than The Square Picture Itself";
  files.mp3("wide.mp3", files.path("quiet.wav"), "-b 64 --tt '" + title + "'");
  start({"--size", "1600x900", "wide.mp3"});
  const float scale = height / 1000.0f;
  const float wide = advance("DejaVu Sans:bold", 44 * scale, title);
  ASSERT_GT(wide, height) << "the title is wider than the square";
  ASSERT_TRUE(waitFor([&] { return whiteIn(picture(width, height), width, 700, height, 250).any(); }, 10s));
  const Ink ink = whiteIn(picture(width, height), width, 700, height);
  expectCentredText(ink, wide, width, 2);
  EXPECT_LT(ink.bottom - ink.top, 44 * scale * 1.5f) << "on one line";
  EXPECT_EQ(end(), 0);
}

TEST(RenderCaption, EachTrackStartShowsItsTitleWithTheFade) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: run under the test command";
  SoundFiles files;
  const std::string first = files.sine("first.wav", 1000, 48000, 2, 96000, 0);
  const std::string second = files.sine("second.wav", 1000, 48000, 2, 96000, 0);
  constexpr int side = 400;
  const float scale = side / 1000.0f;
  for (bool caption : {true, false}) {
    SCOPED_TRACE(caption ? "--caption" : "without");
    const std::string out = files.path(caption ? "caption.mkv" : "plain.mkv");
    std::vector<std::string> args = {"--render", out, "--fps", "10", "--size", "400x400", "--quality", "4"};
    if (caption) args.push_back("--caption");
    args.push_back(first);
    args.push_back(second);
    ChildProcess child(LUMETRA_PROGRAM, files.dir, {}, args, true);
    ASSERT_EQ(child.waitForExit(180s), 0) << child.errors();
    const auto frames = video::pictures(out, side, side);
    ASSERT_GE(frames.size(), 40u);
    const auto ink = [&](int frame, int level = 180) { return whiteIn(frames[frame], side, side * 8 / 10, side, level); };
    if (!caption) {
      for (size_t k = 0; k < frames.size(); ++k) EXPECT_FALSE(ink(static_cast<int>(k), 100).any()) << k;
      continue;
    }
    // Nothing at the very start, fading in over 0.25 s, then white; the second track's title
    // replaces the first's when it starts at 2 s.
    EXPECT_FALSE(ink(0, 60).any());
    EXPECT_FALSE(ink(1).any()) << "partly faded in at 0.1 s";
    EXPECT_TRUE(ink(1, 40).any());
    expectCentredText(ink(3), advance("DejaVu Sans:bold", 44 * scale, "first.wav"), side, 2);
    expectCentredText(ink(25), advance("DejaVu Sans:bold", 44 * scale, "second.wav"), side, 2);
  }
}
