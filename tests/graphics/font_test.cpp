// Text drawn on Mesa and read back, measured against FreeType and HarfBuzz used directly on the
// same font files.
#include "graphics/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/style.h"
#include "graphics/transform.h"
#include "support/gl_window.h"
#include "utils/log.h"

namespace {
// Absolute font paths that DirectFont opens itself and ofFont loads by path. The tests assume
// these files are installed.
const char* const sansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const devanagariFile = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";

// White text on black with the program's drawing defaults.
class Text : public RedOnBlackTest {
 protected:
  // White on black makes the red channel equal the text's coverage, so reds() reads as a coverage
  // image.
  void SetUp() override {
    RedOnBlackTest::SetUp();
    if (!IsSkipped()) ofSetDrawColor(255, 255, 255);
  }

  // The red channel of the whole window, top row first.
  std::vector<int> reds() {
    // frame() holds 4 bytes per pixel, so the pixel count is size / 4, and the first byte of each
    // group is red.
    const std::vector<uint8_t> f = frame();
    std::vector<int> r(f.size() / 4);
    for (size_t i = 0; i < r.size(); ++i) r[i] = f[i * 4];
    return r;
  }
};

// The same, 400 pixels wide, for lines of several words.
class WideText : public Text {
 protected:
  // Changes only the width; the height is whatever the base fixture sets.
  WideText() { width = 400; }
};

// Starts inverted: left and top far beyond any pixel, right and bottom at -1. The first add()
// therefore sets all four edges.
struct Box {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // inclusive; right < 0 when empty
  void add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

// Index i maps to column i % width and row i / width. For example, with width 300, i = 30050 is
// (50, 100). Only values strictly above threshold count.
Box inkBox(const std::vector<int>& coverage, int width, int threshold = 0) {
  Box b;
  for (size_t i = 0; i < coverage.size(); ++i)
    if (coverage[i] > threshold) b.add(static_cast<int>(i % width), static_cast<int>(i / width));
  return b;
}

// FreeType and HarfBuzz on one font file at one size, without the framework.
struct DirectFont {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  // FreeType takes the size in 26.6 fixed point at 72 dpi, so 32 pixels becomes 32 * 64 = 2048 and
  // one point is one pixel. No return value is checked.
  DirectFont(const char* file, float pixels) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, file, 0, &face);
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels * 64), 72, 72);
    // The HarfBuzz font holds its own reference on the FreeType face, so the destructor releases
    // it before the face.
    font = hb_ft_font_create_referenced(face);
  }
  ~DirectFont() {
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }

  // A buffer of the text shaped, for the caller to destroy.
  hb_buffer_t* shape(const std::string& utf8) {
    // A length of -1 means the string is read up to its NUL. Guessing the segment properties sets
    // direction, script and language from the text, so Arabic is shaped right to left.
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.c_str(), -1, 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    return buffer;
  }

  // Sum of the advances after shaping.
  float shapedWidth(const std::string& utf8) {
    hb_buffer_t* buffer = shape(utf8);
    unsigned n = 0;
    const hb_glyph_position_t* p = hb_buffer_get_glyph_positions(buffer, &n);
    // HarfBuzz advances are in 26.6 units, so dividing the sum by 64 gives pixels. For example, a
    // sum of 1280 is 20 px.
    hb_position_t sum = 0;
    for (unsigned i = 0; i < n; ++i) sum += p[i].x_advance;
    hb_buffer_destroy(buffer);
    return sum / 64.0f;
  }

  // Sum of the advances of each character's own glyph, as if nothing were shaped.
  float unshapedWidth(const std::string& utf8) {
    // The buffer is never shaped, so its infos still hold codepoints. Each one is mapped to its
    // nominal glyph and its plain advance summed, with no kerning, joining or reordering.
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.c_str(), -1, 0, -1);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    hb_position_t sum = 0;
    for (unsigned i = 0; i < n; ++i) {
      // Starts at glyph 0, so a codepoint the font lacks adds the advance of glyph 0.
      hb_codepoint_t glyph = 0;
      hb_font_get_nominal_glyph(font, info[i].codepoint, &glyph);
      sum += hb_font_get_glyph_h_advance(font, glyph);
    }
    hb_buffer_destroy(buffer);
    return sum / 64.0f;
  }

  // The text rasterised glyph by glyph with FreeType into a width x height coverage image,
  // pen starting at (x, y) and moving by the shaped advances.
  std::vector<int> rasterise(const std::string& utf8, int x, int y, int width, int height) {
    // Coverage is summed where glyph bitmaps overlap and capped at 255. There is no clipping, so
    // the caller picks x, y, width and height that contain every glyph.
    std::vector<int> image(static_cast<size_t>(width) * height, 0);
    hb_buffer_t* buffer = shape(utf8);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* p = hb_buffer_get_glyph_positions(buffer, &n);
    hb_position_t pen = 0;
    for (unsigned i = 0; i < n; ++i) {
      // After shaping, info[i].codepoint holds a glyph index, not a character. FT_LOAD_RENDER
      // gives an 8-bit coverage bitmap whose rows are pitch bytes apart.
      FT_Load_Glyph(face, info[i].codepoint, FT_LOAD_RENDER);
      const FT_Bitmap& b = face->glyph->bitmap;
      // The pen is rounded to whole pixels before the bitmap offset is added. The glyph top is the
      // baseline y minus bitmap_top, since y grows downward.
      const int left = x + static_cast<int>(std::lround(pen / 64.0)) + face->glyph->bitmap_left;
      const int top = y - face->glyph->bitmap_top;
      for (unsigned row = 0; row < b.rows; ++row)
        for (unsigned col = 0; col < b.width; ++col) {
          int& to = image[static_cast<size_t>(top + row) * width + left + col];
          to = std::min(255, to + b.buffer[row * b.pitch + col]);
        }
      // Only x_advance moves the pen; shaped x and y offsets are not applied.
      pen += p[i].x_advance;
    }
    hb_buffer_destroy(buffer);
    return image;
  }
};
}  // namespace

// The ink must lie within the advance, from 50 to 50 + width, and between ascent above and descent
// below the baseline 100. It must also span over 80% of the advance. The line height is about 32 *
// 1.16 = 37.1, within 2.
TEST_F(Text, HelloInksOnlyWithinItsAdvanceAndLineBox) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 32));
  ASSERT_TRUE(font.isLoaded());
  font.draw("Hello", 50, 100);
  const Box ink = inkBox(reds(), width);
  ASSERT_GE(ink.right, 0) << "no ink";
  EXPECT_GE(ink.left, 50);
  EXPECT_LT(ink.right, 50 + font.width("Hello"));
  EXPECT_GE(ink.top, 100 - font.ascent());
  EXPECT_LT(ink.bottom, 100 + font.descent());
  EXPECT_GT(ink.right - ink.left, font.width("Hello") * 0.8f);
  EXPECT_NEAR(font.lineHeight(), 32 * 1.16, 2) << "DejaVu's line gap";
}

// The drawn text must match FreeType's own rendering of the same file and size: the same ink box,
// and no pixel differing by more than 2.
TEST_F(Text, MatchesFreeTypeRasterisingTheSameString) {
  ofFont font;
  ASSERT_TRUE(font.load(sansFile, 32));
  font.draw("Hello", 50, 100);
  const std::vector<int> drawn = reds();
  DirectFont direct(sansFile, 32);
  const std::vector<int> expected = direct.rasterise("Hello", 50, 100, width, height);
  const Box a = inkBox(drawn, width), b = inkBox(expected, width);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.bottom, b.bottom);
  int largest = 0;
  for (size_t i = 0; i < drawn.size(); ++i) largest = std::max(largest, std::abs(drawn[i] - expected[i]));
  EXPECT_LE(largest, 2);
}

TEST_F(Text, SameTextInTheSamePlaceGivesTheSamePixels) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Serif:bold", 20));
  font.draw("Same\nplace", 30, 60);
  const std::vector<int> first = reds();
  clear();
  font.draw("Same\nplace", 30, 60);
  EXPECT_EQ(reds(), first);
  // The second line is one line height lower.
  const Box ink = inkBox(first, width);
  // Ink below baseline 60 plus one line height minus 1 can only come from the second line.
  EXPECT_GT(ink.bottom, 60 + font.lineHeight() - 1);
}

TEST_F(Text, KerningAndAdvances) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 32));
  // Kerning pulls V under A, so the pair is narrower than its glyphs measured apart. A newline
  // makes the width that of the widest line, and empty text measures 0.
  EXPECT_LT(font.width("AV"), font.width("A") + font.width("V"));
  EXPECT_GT(font.width("WWWW"), 2 * font.width("iiii"));
  EXPECT_EQ(font.width(""), 0);
  EXPECT_EQ(font.width("wide line\nnarrow"), font.width("wide line"));
  EXPECT_GT(font.ascent(), 0);
  EXPECT_GT(font.descent(), 0);
}

TEST_F(Text, JoinedAndConjunctScriptsAreShaped) {
  struct Case {
    const char* name;
    const char* file;  // the font HarfBuzz shapes with directly
    std::string text;
  };
  // DejaVu Sans has Arabic; Devanagari comes from the fallback font fontconfig finds for it.
  const Case cases[] = {
      {"Arabic", sansFile, "\u0645\u0631\u062d\u0628\u0627 \u0628\u0643\u0645"},
      {"Devanagari", devanagariFile, "\u0928\u092e\u0938\u094d\u0924\u0947 \u0915\u094d\u0937\u093f"},
  };
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 32));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each script is measured against the file that supplies its glyphs. For Devanagari that is
    // the Lohit fallback, which ofFont must reach on its own.
    DirectFont direct(c.file, 32);
    const float shaped = direct.shapedWidth(c.text);
    EXPECT_NEAR(font.width(c.text), shaped, 0.01);
    // Shaped and per-character widths must differ by more than 1 px; otherwise this case could not
    // tell whether shaping happened.
    EXPECT_GT(std::fabs(shaped - direct.unshapedWidth(c.text)), 1) << "shaping changes the width";
    clear();
    font.draw(c.text, 20, 100);
    const Box ink = inkBox(reds(), width);
    EXPECT_GE(ink.left, 20 - 2);
    EXPECT_LE(ink.right, 20 + shaped + 2);
  }
}

// Counts bright pixels (red above 100) in rows 60..109 over the text's advance. Pixels in the
// rightmost alef-width must exist. Pixels above row 80 left of that strip must not: the tatweel
// stays low, so tall ink there would mean the alef was drawn on the left.
TEST_F(Text, RightToLeftTextStartsAtTheRight) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 32));
  // Alef then a long run of tatweel: read from the right, so the alef stands at the right end.
  const std::string text = "\u0627\u0640\u0640\u0640\u0640\u0640";
  const float alef = font.width("\u0627");
  font.draw(text, 20, 100);
  const std::vector<int> r = reds();
  int alefInk = 0, leftInk = 0;
  for (int y = 60; y < 110; ++y)
    for (int x = 20; x < 20 + font.width(text); ++x) {
      if (r[y * width + x] <= 100) continue;
      if (x >= 20 + font.width(text) - alef) ++alefInk;
      if (y < 80 && x < 20 + font.width(text) - alef) ++leftInk;
    }
  EXPECT_GT(alefInk, 10);
  EXPECT_EQ(leftInk, 0) << "nothing tall left of the alef";
}

TEST_F(Text, InvalidUtf8DrawsTheReplacementCharacter) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 24));
  // The single invalid byte 0xFF must measure exactly like one U+FFFD.
  EXPECT_EQ(font.width("a\xff" "b"), font.width("a\uFFFD" "b"));
  // HarfBuzz's decoder replaces each byte of a cut-off sequence.
  EXPECT_EQ(font.width("\xe2\x82"), font.width("\uFFFD\uFFFD"));
  // C0 AF is an overlong encoding. It is expected to become two replacement characters, matched
  // pixel for pixel against drawing them explicitly.
  font.draw("a\xc0\xafz", 20, 100);
  const std::vector<int> bad = reds();
  clear();
  font.draw("a\uFFFD\uFFFDz", 20, 100);
  EXPECT_EQ(reds(), bad) << "an overlong sequence is two bad bytes";
}

TEST_F(Text, MissingCharactersDrawTheMissingGlyphBox) {
  ofFont font;
  ASSERT_TRUE(font.load(sansFile, 24));
  // A private-use character no installed font has.
  const std::string missing = "\U000F0042";
  // A character no font covers still has an advance, that of the missing-glyph box, and its ink
  // must be at least 5 wide and 10 tall.
  EXPECT_GT(font.width(missing), 0);
  font.draw(missing, 20, 100);
  const Box ink = inkBox(reds(), width);
  EXPECT_GE(ink.right - ink.left, 5) << "a box";
  EXPECT_GE(ink.bottom - ink.top, 10);
}

TEST_F(Text, ColourAlphaAndTransformApply) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 32));
  font.draw("I", 20, 100);
  const std::vector<int> full = reds();
  clear();
  ofSetDrawColor(255, 255, 255, 128);
  ofSaveTransform();
  ofMoveOrigin(40, 10, 0);
  font.draw("I", 20, 100);
  ofRestoreTransform();
  const std::vector<int> half = reds();
  const Box a = inkBox(full, width), b = inkBox(half, width);
  // The moved origin shifts the ink by exactly (40, 10). The full-alpha pixel at (a.left + 1,
  // a.top + 5) is 255, and the same glyph point shifted by (40, 10) reads 128 within 2, being
  // alpha 128 over black.
  EXPECT_EQ(b.left, a.left + 40);
  EXPECT_EQ(b.top, a.top + 10);
  const int solid = full[(a.top + 5) * width + a.left + 1];
  EXPECT_EQ(solid, 255);
  EXPECT_NEAR(half[(a.top + 15) * width + a.left + 41], 128, 2);
  // The text leaves the drawing state as it found it.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(Text, DefaultFontDrawsWithoutLoading) {
  // Draws without loading any font. The ink is at most 20 rows tall and over 30 wide.
  ofDrawText("default", 20, 100);
  const Box ink = inkBox(reds(), width);
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.bottom - ink.top, 20) << "16 px";
  EXPECT_GT(ink.right - ink.left, 30);
}

TEST(Font, AFileThatIsMissingOrNoFontIsRefusedWithOneLine) {
  // A temporary file holding plain text, so the path exists but FreeType cannot parse it.
  const std::string notAFont = testing::TempDir() + "not-a-font.ttf";
  std::ofstream(notAFont) << "hello";
  struct Case {
    std::string path;
    std::string line;
  };
  const Case cases[] = {
      {"/no/such/font.ttf", "OF_ERROR: ofFont: /no/such/font.ttf: no such font file\n"},
      {"missing.otf", "OF_ERROR: ofFont: missing.otf: no such font file\n"},
      {notAFont, "OF_ERROR: ofFont: " + notAFont + ": not a font FreeType can read\n"},
  };
  // Each refusal prints exactly one line and leaves the font unloaded, measuring 0 and drawing
  // nothing. Both the absolute path and the bare .otf name are reported as missing files.
  for (const Case& c : cases) {
    ofFont font;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(font.load(c.path, 20));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_FALSE(font.isLoaded());
    EXPECT_EQ(font.width("x"), 0);
    font.draw("x", 0, 0);  // nothing, no crash
  }
  std::remove(notAFont.c_str());
  ofFont font;
  testing::internal::CaptureStdout();
  // A size of 0 is refused with a message stating the accepted range.
  EXPECT_FALSE(font.load("DejaVu Sans", 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OF_ERROR: ofFont: 0 is not a pixel size (above 0, up to 4096)\n");
}

namespace {
// Pixels of a and b (coverage images of one size) that have no counterpart within one pixel in
// the other: what moves by more than the rounding of a glyph's place.
int unmatched(const std::vector<int>& a, const std::vector<int>& b, int width) {
  // Counts strong pixels (above 160) in one image that have no pixel above 64 within their 3 x 3
  // neighbourhood in the other. The lower threshold for the neighbour lets faint antialiased edges
  // and one-pixel placement rounding pass.
  const int height = static_cast<int>(a.size()) / width;
  auto near = [&](const std::vector<int>& in, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && in[static_cast<size_t>(ny) * width + nx] > 64)
          return true;
      }
    return false;
  };
  int count = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      if ((a[i] > 160 && !near(b, x, y)) || (b[i] > 160 && !near(a, x, y))) ++count;
    }
  return count;
}

const char* const emoji = "\U0001F3B5";  // musical note, from the colour emoji font
}  // namespace

// Each line is drawn whole, then its pieces are drawn left to right, each advancing by its own
// width. The two images and widths must agree. For example, "سنة 2024" must appear as "2024 "
// followed by the Arabic word.
TEST_F(WideText, RightToLeftRunsNumbersAndBracketsAreOrderedByTheBidiAlgorithm) {
  // Each line against its visual pieces (each of one direction) drawn one after the other.
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> pieces;  // left to right
  };
  const std::string arabic = "\u0645\u0631\u062d\u0628\u0627";
  const Case cases[] = {
      {"digits stay left to right", "\u0633\u0646\u0629 2024", {"2024 ", "\u0633\u0646\u0629"}},
      {"an embedded run keeps its spaces", "Hello " + arabic + " world", {"Hello ", arabic, " world"}},
      {"brackets mirror", arabic + " (Arabic)", {"(Arabic) ", arabic}},
  };
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 24));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    font.draw(c.line, 20, 100);
    const std::vector<int> line = reds();
    clear();
    float x = 20, sum = 0;
    for (const std::string& piece : c.pieces) {
      font.draw(piece, x, 100);
      x += font.width(piece);
      sum += font.width(piece);
    }
    const std::vector<int> pieces = reds();
    EXPECT_NEAR(font.width(c.line), sum, 1);
    EXPECT_GT(inkBox(line, width).right, 0);
    EXPECT_LE(unmatched(line, pieces, width), 2);
  }
}

// A colour emoji must show over 100 pixels whose channels differ by more than 20. Its ink must be
// about 32 px square, within 8. A red draw colour must leave the frame unchanged, and alpha 128
// must halve the summed brightness, within 0.03.
TEST_F(Text, ColourGlyphsKeepTheirColoursAndTakeTheSizeAndAlpha) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 32));
  EXPECT_NEAR(font.width(emoji), 32, 10);
  font.draw(emoji, 50, 100);
  const std::vector<uint8_t> white = frame();
  int coloured = 0;
  long sum = 0;
  Box ink;
  for (size_t i = 0; i < white.size(); i += 4) {
    const int r = white[i], g = white[i + 1], b = white[i + 2];
    if (std::max({r, g, b}) - std::min({r, g, b}) > 20) ++coloured;  // Noto's note is blue-grey
    // Any nonzero channel counts as ink here, because colour glyphs can have no red in places.
    if (r + g + b > 0) ink.add(static_cast<int>(i / 4) % width, static_cast<int>(i / 4) / width);
    sum += r + g + b;
  }
  EXPECT_GT(coloured, 100) << "not grey";
  EXPECT_NEAR(ink.bottom - ink.top + 1, 32, 8);
  EXPECT_NEAR(ink.right - ink.left + 1, 32, 8);
  EXPECT_LE(ink.right, 50 + font.width(emoji) + 1);
  // The draw colour does not tint them; its alpha applies.
  clear();
  ofSetDrawColor(255, 0, 0);
  font.draw(emoji, 50, 100);
  EXPECT_EQ(frame(), white);
  clear();
  ofSetDrawColor(255, 255, 255, 128);
  font.draw(emoji, 50, 100);
  const std::vector<uint8_t> half = frame();
  long halfSum = 0;
  for (size_t i = 0; i < half.size(); i += 4) halfSum += half[i] + half[i + 1] + half[i + 2];
  EXPECT_NEAR(static_cast<double>(halfSum) / sum, 0.5, 0.03);
}

// inkBox() is relative to the pen: x from the origin and y from the baseline. The drawn box has
// inclusive edges, hence the +1 on right and bottom. A space inks nothing, so its box is 0 x 0.
TEST_F(WideText, InkBoxIsWhereTheTextInks) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 32));
  const std::string texts[] = {"Hello", "Ag\nyj", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0643\u0645",
                               "\u0928\u092e\u0938\u094d\u0924\u0947", std::string("x ") + emoji};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    clear();
    font.draw(text, 40, 80);
    // Any channel: colour glyphs have little red in places.
    const std::vector<uint8_t> f = frame();
    std::vector<int> any(f.size() / 4);
    for (size_t i = 0; i < any.size(); ++i) any[i] = std::max({f[i * 4], f[i * 4 + 1], f[i * 4 + 2]});
    const Box drawn = inkBox(any, width);
    const ofTextBox box = font.inkBox(text);
    EXPECT_EQ(40 + box.x, drawn.left);
    EXPECT_EQ(80 + box.y, drawn.top);
    EXPECT_EQ(40 + box.x + box.width, drawn.right + 1);
    EXPECT_EQ(80 + box.y + box.height, drawn.bottom + 1);
  }
  const ofTextBox none = font.inkBox(" ");
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
}

TEST_F(Text, MetricsAndLinesCoverTheFallbackFontsUsed) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 32));
  // Taken before any Devanagari is used, so that the checks below show the metrics growing once
  // the fallback font is in use.
  const float ownAscent = font.ascent(), ownLine = font.lineHeight();
  const std::string devanagari = "\u0915\u093f\u0924\u093e\u092c \u0930\u0941\u092a\u092f\u0947";
  font.draw(devanagari + "\n" + devanagari, 20, 60);
  const Box ink = inkBox(reds(), width);
  EXPECT_GE(font.ascent(), ownAscent);
  EXPECT_GE(ink.top, 60 - font.ascent());
  EXPECT_LE(ink.bottom + 1, 60 + font.lineHeight() + font.descent());
  // Once a fallback font is in use, ascent may grow, and the line height must still cover ascent
  // plus descent within 1. A second line adds one line height to the ink box.
  EXPECT_GE(font.lineHeight(), font.ascent() + font.descent() - 1);
  // The text's own box against the metrics, and its second line a line height lower.
  const ofTextBox box = font.inkBox(devanagari);
  EXPECT_GE(box.y, -font.ascent());
  EXPECT_LE(box.y + box.height, font.descent());
  EXPECT_NEAR(font.inkBox(devanagari + "\n" + devanagari).height, box.height + font.lineHeight(), 1);
  // A text without fallbacks keeps the font's own line height.
  EXPECT_NEAR(font.inkBox("x\nx").height - font.inkBox("x").height, ownLine, 1);
}

TEST_F(Text, LinesAlignOnX) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 20));
  const std::string text = "wide line\nnarrow";
  struct Case {
    ofTextAlign align;
    float where;  // of the ink's left edge, as a share of each line's width back from x
  };
  // `where` is the share of each line's width subtracted from x. For example, centred "narrow"
  // starts its advance at 100 - 0.5 * width("narrow"), and its ink begins inkBox().x further on.
  for (const Case& c : {Case{OF_ALIGN_LEFT, 0}, Case{OF_ALIGN_CENTER, 0.5f}, Case{OF_ALIGN_RIGHT, 1}}) {
    SCOPED_TRACE(c.align);
    clear();
    font.draw(text, 100, 50, c.align);
    const std::vector<int> r = reds();
    const char* lines[] = {"wide line", "narrow"};
    for (int k = 0; k < 2; ++k) {
      // The rows of line k only.
      std::vector<int> rows(r.size(), 0);
      // Line k's rows run from its baseline, 50 + k * lineHeight, minus the ascent, for one line
      // height. Only those rows are copied, so each line's ink edge is measured alone.
      const int top = static_cast<int>(50 + k * font.lineHeight() - font.ascent());
      for (int y = std::max(0, top); y < top + static_cast<int>(font.lineHeight()); ++y)
        for (int x = 0; x < width; ++x) rows[y * width + x] = r[y * width + x];
      const Box ink = inkBox(rows, width);
      const float expected = 100 - c.where * font.width(lines[k]) + font.inkBox(lines[k]).x;
      EXPECT_NEAR(ink.left, expected, 1) << lines[k];
    }
  }
}

TEST_F(Text, RepeatedDrawsStayRightAfterTheAtlasStartsAgain) {
  ofFont font;
  // At 200 px, the Greek capitals and 26 letters fill the atlas several times over in three
  // rounds. The final "A" must still match the first draw exactly.
  ASSERT_TRUE(font.load("DejaVu Sans", 200));
  font.draw("A", 10, 180);
  const std::vector<int> first = reds();
  // Enough large glyphs to fill the atlas several times over.
  std::string many;
  // Encodes each code point from U+0391 to U+03A8 as two UTF-8 bytes: 0xC0 | c >> 6, then 0x80 |
  // (c & 0x3F). For example, U+0391 becomes CE 91.
  for (char32_t c = 0x391; c < 0x3A9; ++c) many += static_cast<char>(0xC0 | c >> 6), many += static_cast<char>(0x80 | (c & 0x3F));
  for (char c = 'a'; c <= 'z'; ++c) many += c;
  for (int i = 0; i < 3; ++i) {
    font.prepare(many);
    clear();
    font.draw(many, 0, 180);
  }
  clear();
  font.draw("A", 10, 180);
  EXPECT_EQ(reds(), first);
}

TEST(Font, AMissingFamilyLoadsTheBestMatchWithOneWarning) {
  struct Case {
    std::string pattern;
    std::string family;  // the face in use
    std::string output;
  };
  // Only a named family that matches nothing warns; a comma list, a generic name, an empty pattern
  // or a file path load silently. At size 77, ascent plus descent is expected near 77 * 1.16 ≈
  // 89.3, within 3.
  const Case cases[] = {
      {"No Such Family", "DejaVu Sans",
       "OF_WARNING: ofFont: no font of the family 'No Such Family'; using 'DejaVu Sans'\n"},
      {"No Such Family:bold", "DejaVu Sans",
       "OF_WARNING: ofFont: no font of the family 'No Such Family'; using 'DejaVu Sans'\n"},
      {"DejaVu Serif:bold", "DejaVu Serif", ""},
      {"No Such Family,DejaVu Serif", "DejaVu Serif", ""},  // a list: any of them
      {"dejavu sans mono", "DejaVu Sans Mono", ""},
      {"monospace", "DejaVu Sans Mono", ""},  // a generic name, not a family
      {"", "DejaVu Sans", ""},                 // the default font
      {sansFile, "DejaVu Sans", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    ofFont font;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(font.load(c.pattern, 77));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(font.getFamilyName(), c.family);
    EXPECT_NEAR(font.ascent() + font.descent(), 77 * 1.16, 3) << "any size";
  }
  // A font that was never loaded has an empty family name.
  EXPECT_EQ(ofFont().getFamilyName(), "");
}

TEST_F(Text, PrepareDrawsNothingAndTheDrawAfterItIsTheSame) {
  const std::string text = std::string("Ready \u0915\u093f ") + emoji;
  ofFont unprepared;
  ASSERT_TRUE(unprepared.load("DejaVu Sans", 24));
  unprepared.draw(text, 10, 100);
  const std::vector<uint8_t> drawn = frame();
  clear();
  const std::vector<uint8_t> empty = frame();
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 24));
  // prepare() must draw nothing. Its equal ascent shows it has already opened the fallback fonts
  // the text needs. The later draw must match, pixel for pixel, the one from a font that was not
  // prepared.
  font.prepare(text);
  EXPECT_EQ(frame(), empty);
  EXPECT_EQ(font.ascent(), unprepared.ascent()) << "the fallbacks are open";
  font.draw(text, 10, 100);
  EXPECT_EQ(frame(), drawn);
  // The state as it was.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

// A plain test without the window fixture: loading, preparing and measuring must work without a
// drawing context.
TEST(Font, MeasuringAndPreparingNeedNoContext) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 24));
  font.prepare(std::string("no context \u0645\u0631\u062d\u0628\u0627 ") + emoji);
  EXPECT_GT(font.width("no context"), 0);
  EXPECT_GT(font.inkBox("no context").width, 0);
}
