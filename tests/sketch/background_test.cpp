// The picture behind the strands in a render (lumetra --render), judged by the decoded frames:
// each track's cover (or its folder's picture) scaled to cover the scene, blurred and darkened,
// cross-fading over a second at a track change, the last one kept through a track without;
// one picture for every track; none; an undecodable cover.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/image_files.h"
#include "support/process.h"
#include "support/sound_files.h"
#include "support/video.h"

namespace {
using namespace std::chrono_literals;

constexpr int side = 200, fps = 10;

class Background : public testing::Test {
 protected:
  int lumetra(std::vector<std::string> args) {
    args.insert(args.begin(), {"--render", files.path("out.mp4"), "--fps", std::to_string(fps), "--size",
                               std::to_string(side) + "x" + std::to_string(side), "--seed", "3"});
    child = std::make_unique<ChildProcess>(LUMETRA_PROGRAM, files.dir, std::vector<std::string>{"DISPLAY"}, args, true);
    return child->waitForExit(180s);
  }
  // A second of quiet tone in its own folder.
  std::string track(const std::string& folder) {
    mkdir(files.path(folder).c_str(), 0755);
    return files.sine(folder + "/tone.wav", 220, 44100, 2, 44100, 0.05);
  }
  // A flat picture; wider than high, its outer quarters red, which covering the square crops away.
  void picture(const std::string& name, unsigned char r, unsigned char g, unsigned char b, bool wide = false) {
    TestPicture p = quarters(wide ? 400 : 100, wide ? 200 : 100);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const bool outer = wide && (x < 100 || x >= 300);
        p.at(x, y)[0] = outer ? 255 : r, p.at(x, y)[1] = outer ? 0 : g, p.at(x, y)[2] = outer ? 0 : b;
      }
    files.bytes(name, name.find(".jp") != std::string::npos ? encodeJpeg(p, {}) : encodePng(p, PngKind::rgba8));
  }
  // The mean colour of the frame's top band (above every strand and glow), "r,g,b" to within 4.
  std::vector<int> topColour(int frame) {
    const std::vector<uint8_t> rgb = video::scaledPicture(files.path("out.mp4"), frame, side, side);
    std::vector<int> sum(3);
    if (rgb.empty()) return sum;
    int n = 0;
    for (int y = 5; y < side / 4; ++y)
      for (int x = 5; x < side - 5; ++x, ++n)
        for (int c = 0; c < 3; ++c) sum[c] += rgb[(static_cast<size_t>(y) * side + x) * 3 + c];
    for (int& s : sum) s /= n;
    return sum;
  }
  SoundFiles files;
  std::unique_ptr<ChildProcess> child;
};

void expectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance, const std::string& what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

// 0.42 of full: how dark a cover is drawn.
const int dim = 107;

TEST_F(Background, CoversFillTheSceneDarkenedCrossFadeAndStayThroughATrackWithout) {
  const std::string a = track("a"), b = track("b"), c = track("c");
  picture("a/Folder.PNG", 0, 255, 0, true);
  picture("b/x.png", 0, 0, 255);
  // B's cover is in its tags.
  SoundFiles::run("ffmpeg -nostdin -v error -y -i '" + b + "' -i '" + files.path("b/x.png") +
                  "' -map 0 -map 1 -c:a flac -c:v copy -disposition:v attached_pic '" + files.path("b/tone.flac") + "'");
  ASSERT_EQ(lumetra({a, files.path("b/tone.flac"), c}), 0) << child->errors();
  EXPECT_EQ(child->output(), "");
  expectNear(topColour(3), {0, dim, 0}, 10, "a: green, the red sides cropped away");
  const std::vector<int> between = topColour(15);  // half way through the fade
  EXPECT_GT(between[1], 25) << "green fading out";
  EXPECT_GT(between[2], 25) << "blue fading in";
  expectNear(topColour(21), {0, 0, dim}, 10, "b: blue");
  expectNear(topColour(27), {0, 0, dim}, 10, "c has none: b's stays");
}

TEST_F(Background, OnePictureForEveryTrackNoneIsBlackAndABadCoverIsOneLineAndBlack) {
  const std::string a = track("a"), b = track("b");
  picture("a/cover.jpg", 0, 255, 0);
  picture("b/cover.png", 0, 0, 255);
  picture("one.jpg", 255, 255, 255);
  ASSERT_EQ(lumetra({"--background", "one.jpg", a, b}), 0) << child->errors();
  expectNear(topColour(3), {dim, dim, dim}, 10, "the picture given");
  expectNear(topColour(15), {dim, dim, dim}, 10, "the same for the second track");
  ASSERT_EQ(lumetra({"--background", "none", "--overwrite", a}), 0) << child->errors();
  expectNear(topColour(3), {0, 0, 0}, 4, "none");
  files.bytes("b/cover.png", "\x89PNG\r\n\x1a\n and then nothing a picture needs");
  ASSERT_EQ(lumetra({"--overwrite", a, b}), 0) << child->errors();
  const std::string log = child->output();
  EXPECT_EQ(log.rfind("OF_ERROR: ofImage: could not load " + files.path("b/cover.png") + ": ", 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  expectNear(topColour(3), {0, dim, 0}, 10, "a");
  expectNear(topColour(25), {0, 0, 0}, 4, "b: black behind it, the music plays on");
  EXPECT_EQ(video::streams(files.path("out.mp4")).size(), 2u);
}
}  // namespace
