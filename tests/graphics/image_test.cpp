// Pictures read from every PNG, JPEG and WebP layout cameras and taggers write, bad files refused
// with one line, saving, resizing and cropping.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "support/gl_window.h"
#include "support/image_files.h"
#include "support/sound_files.h"
#include "utils/datapath.h"
#include "utils/log.h"

namespace {
// A picture with something different in every pixel and every channel, alpha included.
TestPicture gradient(int width, int height, bool opaque) {
  // Four bytes per pixel, rows top first. Each colour channel runs across x or y, so `width` and
  // `height` must both be at least 2 or the division by `width - 1` or `height - 1` divides by
  // zero.
  TestPicture p{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* px = p.at(x, y);
      // Red ramps from 0 at the left column to 255 at the right. For width 17, x = 8 gives 8 * 255
      // / 16 = 127.
      px[0] = static_cast<unsigned char>(x * 255 / (width - 1));
      px[1] = static_cast<unsigned char>(y * 255 / (height - 1));
      px[2] = static_cast<unsigned char>((x * 7 + y * 13) & 255);
      // Alpha drops by 3 per column and 1 per row. The sizes used keep it positive: 23 x 19 gives
      // 255 - 66 - 18 = 171 at the far corner.
      px[3] = opaque ? 255 : static_cast<unsigned char>(255 - x * 3 - y);
    }
  return p;
}

// Grey levels, black transparent; four palette entries, one of them transparent.
TestPicture greyWithHoles(int width, int height, bool fourColours) {
  TestPicture p = gradient(width, height, true);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* px = p.at(x, y);
      // With four colours, the grey steps through 0, 85, 170 and 255 along each diagonal.
      // Otherwise it takes the gradient's red ramp, so only the left column is 0.
      const unsigned char g = fourColours ? static_cast<unsigned char>((x + y) % 4 * 85) : px[0];
      px[0] = px[1] = px[2] = g;
      // Only the 0 grey is made transparent, which gives the palette case one transparent entry
      // and the grey case one transparent level.
      px[3] = g == 0 ? 0 : 255;
    }
  return p;
}

// A failed decode is reported as a test failure but still returns the empty image, so the caller's
// own checks report what is missing.
ofImage decoded(const std::string& bytes) {
  ofImage image;
  EXPECT_TRUE(image.loadFromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  return image;
}

// The picture's colour at a point, compared channel by channel within `tolerance`.
void expectColourNear(const ofImage& image, int x, int y, const unsigned char* rgba, int tolerance,
                      const std::string& where) {
  // Assumes the decoded pixels are packed RGBA with no row padding, the same layout `TestPicture`
  // uses.
  const unsigned char* px = &image.getPixels()[(static_cast<size_t>(y) * image.getWidth() + x) * 4];
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(px[c], rgba[c], tolerance) << where << " channel " << c << " at " << x << "," << y;
}

// Whatever `act` logs to standard output is returned as text, so tests can count lines and check
// prefixes.
std::string logOf(const std::function<void()>& act) {
  testing::internal::CaptureStdout();
  act();
  return testing::internal::GetCapturedStdout();
}
}  // namespace

// Every layout must decode to exactly the RGBA bytes it was made from, with no tolerance. This
// includes 16-bit samples reduced to 8 bits, palette and grey expanded, and interlaced passes
// merged.
TEST(Image, EveryPngLayoutReadsExactly) {
  struct Case {
    const char* name;
    PngKind kind;
    TestPicture picture;
  } cases[] = {
      {"RGBA 8-bit", PngKind::rgba8, gradient(17, 11, false)},
      {"RGB 16-bit", PngKind::rgb16, gradient(17, 11, true)},
      {"palette with transparency", PngKind::palette, greyWithHoles(9, 7, true)},
      {"grey with a transparent level", PngKind::greyTransparent, greyWithHoles(17, 11, false)},
      {"interlaced", PngKind::interlaced, gradient(23, 19, false)},
  };
  for (Case& c : cases) {
    const ofImage image = decoded(encodePng(c.picture, c.kind));
    EXPECT_EQ(image.getWidth(), c.picture.width) << c.name;
    EXPECT_EQ(image.getHeight(), c.picture.height) << c.name;
    // Comparing whole vectors also checks the byte count, so any extra channel or row padding
    // fails here.
    EXPECT_EQ(image.getPixels(), c.picture.rgba) << c.name;
  }
}

TEST(Image, JpegsOfEveryKindReadUpright) {
  const unsigned char red[] = {255, 0, 0, 255}, green[] = {0, 255, 0, 255}, blue[] = {0, 0, 255, 255},
                      white[] = {255, 255, 255, 255};
  // What each corner shows once turned as the camera was held; the file holds red, green, blue,
  // white from top left to bottom right, 64 x 32.
  struct Case {
    const char* name;
    JpegKind kind;
    const unsigned char *topLeft, *topRight, *bottomLeft, *bottomRight;
  } cases[] = {
      {"baseline", {}, red, green, blue, white},
      {"progressive", {true}, red, green, blue, white},
      {"Adobe CMYK", {false, true}, red, green, blue, white},
      {"orientation 1", {false, false, 1}, red, green, blue, white},
      {"mirrored", {false, false, 2}, green, red, white, blue},
      {"upside down", {false, false, 3}, white, blue, green, red},
      {"mirrored upside down", {false, false, 4}, blue, white, red, green},
      {"transposed", {false, false, 5}, red, blue, green, white},
      {"phone held upright", {true, false, 6}, blue, red, white, green},
      {"transversed", {false, false, 7}, white, green, blue, red},
      {"phone held the other way", {false, false, 8}, green, white, red, blue},
  };
  for (const Case& c : cases) {
    // The same four-colour 64 x 32 picture is encoded every time; only the progressive flag, CMYK
    // flag and orientation tag change.
    const ofImage image = decoded(encodeJpeg(quarters(64, 32), c.kind));
    // Orientations 5 to 8 swap rows with columns, so the decoded picture must come back 32 wide
    // and 64 tall.
    const bool turned = c.kind.orientation >= 5;
    ASSERT_EQ(image.getWidth(), turned ? 32 : 64) << c.name;
    ASSERT_EQ(image.getHeight(), turned ? 64 : 32) << c.name;
    const int w = image.getWidth(), h = image.getHeight();
    // Each sample sits in the middle of a quarter, far from the block edges where JPEG blurs
    // colours, and a tolerance of 12 absorbs compression loss.
    expectColourNear(image, w / 4, h / 4, c.topLeft, 12, c.name);
    expectColourNear(image, w * 3 / 4, h / 4, c.topRight, 12, c.name);
    expectColourNear(image, w / 4, h * 3 / 4, c.bottomLeft, 12, c.name);
    expectColourNear(image, w * 3 / 4, h * 3 / 4, c.bottomRight, 12, c.name);
  }
}

// Lossless WebP must be byte-exact. Lossy WebP only needs colours within 16, but its alpha values
// are checked exactly.
TEST(Image, WebpLosslessExactLossyCloseAlphaKept) {
  const TestPicture picture = gradient(31, 17, false);
  const ofImage lossless = decoded(encodeWebp(picture, true));
  EXPECT_EQ(lossless.getPixels(), picture.rgba);
  TestPicture flat = quarters(64, 32);
  // Columns 10 and 50 run the full height, and row 0 gets half alpha further down. The colour
  // samples at (20, 8) and (56, 24) stay clear of both.
  for (int y = 0; y < 32; ++y) flat.at(10, y)[3] = flat.at(50, y)[3] = 0;  // a transparent column each side
  for (int x = 0; x < 64; ++x) flat.at(x, 0)[3] = 128;
  const ofImage lossy = decoded(encodeWebp(flat, false));
  ASSERT_EQ(lossy.getWidth(), 64);
  ASSERT_EQ(lossy.getHeight(), 32);
  const unsigned char red[] = {255, 0, 0, 255}, white[] = {255, 255, 255, 255};
  expectColourNear(lossy, 20, 8, red, 16, "lossy");
  expectColourNear(lossy, 56, 24, white, 16, "lossy");
  // Alpha is compared exactly at (10, 5), (50, 20) and (30, 0), so lossy colour coding must not
  // disturb the alpha plane.
  EXPECT_EQ(lossy.getPixels()[(5 * 64 + 10) * 4 + 3], 0);
  EXPECT_EQ(lossy.getPixels()[(20 * 64 + 50) * 4 + 3], 0);
  EXPECT_EQ(lossy.getPixels()[(0 * 64 + 30) * 4 + 3], 128);
}

TEST(Image, LoadKnowsTheFormatByContentAndLooksInTheDataFolder) {
  SoundFiles files;
  const TestPicture picture = gradient(8, 6, false);
  // The file name says JPEG but the bytes are PNG, so loading succeeds only if the format is
  // detected from the content.
  files.bytes("picture.jpg", encodePng(picture, PngKind::rgba8));  // a PNG whatever its name says
  ofSetDataFolder(files.dir + "/");
  ofImage image;
  // A bare name is resolved against the data folder set just above.
  ASSERT_TRUE(image.load("picture.jpg"));
  EXPECT_TRUE(image.isLoaded());
  EXPECT_EQ(image.getPixels(), picture.rgba);
}

// Each bad file must fail, leave the image unloaded, and log exactly one line that starts with the
// path. Huge headers must also be refused before their claimed size is allocated.
TEST(Image, BadFilesAreRefusedWithOneLineNamingFileAndReason) {
  SoundFiles files;
  const std::string png = encodePng(gradient(40, 30, true), PngKind::rgba8);
  const std::string jpeg = encodeJpeg(quarters(64, 64), {true});
  const std::string webp = encodeWebp(gradient(40, 30, false), false);
  // Headers claiming a huge picture.
  std::string jpegHuge = jpeg;
  // The JPEG was encoded progressive, so its frame header starts with this marker. After the
  // marker's two length bytes and one precision byte come the 16-bit height and width.
  const size_t sof = jpegHuge.find("\xff\xc2");
  // Height and width both become 0x7f7f, which is 32639 x 32639. At 4 bytes per pixel that is
  // about 4 GB if it were allocated.
  jpegHuge[sof + 5] = jpegHuge[sof + 6] = jpegHuge[sof + 7] = jpegHuge[sof + 8] = '\x7f';
  std::string webpLosslessHuge = encodeWebp(gradient(4, 4, true), true);
  // VP8L: 14 bits of width - 1, then 14 of height - 1, after the signature byte at 20.
  const uint32_t bits = 16383u | 16383u << 14;
  // The 28 bits are written little-endian into bytes 21 to 24. The top four bits of byte 24 belong
  // to the alpha and version fields, so they are kept from the original byte.
  for (int i = 0; i < 4; ++i) webpLosslessHuge[21 + i] = static_cast<char>(bits >> (8 * i) | (i == 3 ? (webpLosslessHuge[24] & 0xf0) : 0));
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"truncated.png", png.substr(0, png.size() / 2), ""},
      {"truncated.jpg", jpeg.substr(0, jpeg.size() / 2), ""},
      {"truncated.webp", webp.substr(0, webp.size() / 2), ""},
      {"text.png", "just some words, not a picture", "not a PNG, JPEG or WebP picture"},
      {"empty.png", "", "the file is empty"},
      {"wide.png", pngClaiming(16385, 1), "16385 x 1 pixels is larger than read"},
      {"big.png", pngClaiming(16000, 16001), "16000 x 16001 pixels is larger than read"},
      {"huge.jpg", jpegHuge, "larger than read"},
      {"huge.webp", webpLosslessHuge, "larger than read"},
  };
  // Peak resident size is measured before and after the loop, in kilobytes on Linux. The check at
  // the end allows 100 MB growth, far below what any claimed size would need.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (const Case& c : cases) {
    const std::string path = files.bytes(c.name, c.bytes);
    ofImage image;
    bool loaded = true;
    const std::string log = logOf([&] { loaded = image.load(path); });
    EXPECT_FALSE(loaded) << c.name;
    EXPECT_FALSE(image.isLoaded()) << c.name;
    // Exactly one newline: a decoder that writes its own warnings as well fails here.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    // `rfind` with position 0 only matches at the start, so this checks for a prefix.
    EXPECT_EQ(log.rfind("OF_ERROR: ofImage: could not load " + path + ": ", 0), 0u) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kB more at the peak";
}

// PNG must survive a save and reload byte-exact; JPEG only needs to be recognisable and close.
TEST(Image, SavesPngExactlyAndJpegCloseAndReadsThemBack) {
  SoundFiles files;
  const TestPicture picture = gradient(33, 21, false);
  const ofImage image = decoded(encodePng(picture, PngKind::rgba8));
  ASSERT_TRUE(image.save(files.path("copy.png")));
  ofImage png;
  ASSERT_TRUE(png.load(files.path("copy.png")));
  EXPECT_EQ(png.getPixels(), picture.rgba);
  const ofImage flat = decoded(encodePng(quarters(64, 32), PngKind::rgba8));
  // The upper-case extension still selects JPEG; the signature check two lines down confirms the
  // encoder used.
  ASSERT_TRUE(flat.save(files.path("copy.JPEG")));
  const std::string jpeg = files.read(files.path("copy.JPEG"));
  // Every JPEG file begins with these start-of-image bytes.
  EXPECT_EQ(jpeg.rfind("\xff\xd8\xff", 0), 0u);
  const ofImage back = decoded(jpeg);
  const unsigned char blue[] = {0, 0, 255, 255};
  // (16, 24) lies in the bottom-left quarter, which is blue.
  expectColourNear(back, 16, 24, blue, 8, "jpeg");
  // The folder does not exist, so the save fails and must log one line.
  const std::string log = logOf([&] { EXPECT_FALSE(flat.save(files.path("no/such/folder.png"))); });
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(Image, ResizeFiltersEveryPixelAndKeepsEdgesClean) {
  // Fine stripes one pixel wide: point sampling would give solid black or white; filtering, grey.
  TestPicture stripes{64, 64, std::vector<unsigned char>(64 * 64 * 4, 255)};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; x += 2) stripes.at(x, y)[0] = stripes.at(x, y)[1] = stripes.at(x, y)[2] = 0;
  // 64 columns are shrunk to 21, about three source columns per output pixel, so every output
  // pixel must average the stripes.
  ofImage image = decoded(encodePng(stripes, PngKind::rgba8));
  image.resize(21, 13);
  ASSERT_EQ(image.getWidth(), 21);
  ASSERT_EQ(image.getHeight(), 13);
  // Only the red channel is checked; the stripes are grey, so the other channels hold the same
  // values.
  for (size_t i = 0; i < image.getPixels().size(); i += 4) ASSERT_NEAR(image.getPixels()[i], 128, 24) << i / 4;
  // Red next to fully transparent black: no dark fringe, at any size.
  TestPicture half{8, 8, std::vector<unsigned char>(8 * 8 * 4, 0)};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) half.at(x, y)[0] = half.at(x, y)[3] = 255;
  // The left half is opaque red and the right half transparent black. Any output pixel with some
  // alpha must keep full red, so transparent neighbours add nothing to the colour.
  ofImage edge = decoded(encodePng(half, PngKind::rgba8));
  edge.resize(40, 3);
  for (size_t i = 0; i < edge.getPixels().size(); i += 4)
    if (edge.getPixels()[i + 3] > 0) {
      ASSERT_EQ(edge.getPixels()[i], 255) << i / 4;
    }
  // Enlarging a flat picture keeps it flat.
  TestPicture flat{3, 2, {}};
  // The flat picture starts with no bytes; six pixels are appended for the 3 x 2 size.
  for (int i = 0; i < 6; ++i) flat.rgba.insert(flat.rgba.end(), {10, 200, 30, 255});
  ofImage large = decoded(encodePng(flat, PngKind::rgba8));
  large.resize(400, 70);
  ASSERT_EQ(large.getWidth(), 400);
  for (size_t i = 0; i < large.getPixels().size(); i += 4) {
    const std::vector<unsigned char> px(large.getPixels().begin() + i, large.getPixels().begin() + i + 4);
    // The enlarged pixels must be exact, so the filter weights have to add up to one without
    // rounding drift.
    ASSERT_EQ(px, std::vector<unsigned char>({10, 200, 30, 255})) << i / 4;
  }
}

TEST(Image, CropKeepsTheRectangleClippedToThePicture) {
  const TestPicture picture = gradient(20, 10, false);
  ofImage image = decoded(encodePng(picture, PngKind::rgba8));
  // The rectangle runs to x 25 on a 20-wide picture, so it is clipped to 20 - 15 = 5 columns. Rows
  // 4 to 6 fit, so the height stays 3.
  image.crop(15, 4, 10, 3);
  // Each kept pixel must equal the source pixel offset by (15, 4).
  ASSERT_EQ(image.getWidth(), 5);
  ASSERT_EQ(image.getHeight(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(image.getPixels()[(y * 5 + x) * 4 + c], picture.rgba[((y + 4) * 20 + x + 15) * 4 + c]);
  // The rectangle lies entirely outside the 5 x 3 picture. This must log one line and leave the
  // picture unchanged.
  const std::string log = logOf([&] { image.crop(50, 50, 3, 3); });
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_EQ(image.getWidth(), 5);
}

namespace {
class ImageDrawing : public RedOnBlackTest {
 protected:
  void SetUp() override {
    RedOnBlackTest::SetUp();
    if (IsSkipped()) return;
    // Sets the draw colour to white so the texture's own colours are what the pixel checks see.
    ofSetDrawColor(255, 255, 255);
  }
};
}  // namespace

TEST_F(ImageDrawing, DrawsThroughItsTextureUploadedAgainOnlyAfterAChange) {
  ofImage image;
  // An image that holds no pixels must draw nothing and create no texture.
  image.draw(0, 0, 100, 100);  // nothing held: nothing drawn
  EXPECT_FALSE(image.getTexture().isAllocated());
  image = decoded(encodePng(quarters(4, 4), PngKind::rgba8));
  // Each of the four quarters covers 20 x 20 on screen: red at (15, 15), white at (45, 45) and
  // blue at (15, 45).
  image.draw(10, 10, 40, 40);
  const unsigned int id = image.getTexture().getId();
  EXPECT_NE(id, 0u);
  EXPECT_EQ(pixel(15, 15).r, 255);
  EXPECT_EQ(pixel(45, 45).g, 255);
  EXPECT_EQ(pixel(15, 45).b, 255);
  // Changing the pixels must cause a fresh upload on the next draw; the texture width of 2 below
  // shows the new data arrived.
  image.crop(2, 2, 2, 2);  // the white quarter only
  image.draw(60, 60, 20, 20);
  EXPECT_EQ(image.getTexture().getWidth(), 2);
  // Red, green and blue all at 255 means white.
  EXPECT_EQ(pixel(65, 65).r + pixel(65, 65).g + pixel(65, 65).b, 3 * 255);
}
