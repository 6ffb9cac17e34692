#pragma once
// Text: fonts found with fontconfig, rasterised with FreeType and shaped with HarfBuzz (kerning,
// ligatures, combining marks, joined scripts), with directions resolved by FriBidi (the Unicode
// bidirectional algorithm: right-to-left runs, numbers and brackets within them). Each glyph is
// rasterised once into a texture atlas of its font and size and drawn as a textured quad under
// the current transform: outline glyphs in the current colour, colour glyphs (emoji) in their
// own colours, both with the current alpha. Characters the font lacks come from a fontconfig
// fallback font that has them, else the font's missing-glyph box; invalid UTF-8 draws U+FFFD.
//
// Each distinct text is laid out once and kept, so drawing or measuring it again skips the
// shaping. Lines are set from their left edge whatever their direction: a line whose first
// strong character is right-to-left (Arabic, Hebrew) reads from its right end, at
// x + width(line); OF_ALIGN_RIGHT puts that end at x.
//
// Loading and measuring need no OpenGL context; drawing runs on the thread that owns the
// context, as every drawing call. A copy of an ofFont shares the loaded font and its atlas.
#include <memory>
#include <string>

struct ofFontState;

// Where each line of a text goes against x: its left edge, its centre or its right edge.
enum ofTextAlign { OF_ALIGN_LEFT, OF_ALIGN_CENTER, OF_ALIGN_RIGHT };

// A box in pixels: its top-left corner and its size.
struct ofTextBox {
  float x, y, width, height;
};

class ofFont {
 public:
  // A fontconfig pattern ("DejaVu Sans", "DejaVu Serif:bold", "monospace"; "" for the default
  // font) or a font file's path; the size in pixels (up to 4096). A family no font has loads
  // the closest match, with one OF_WARNING line naming both. False (and one OF_ERROR line) when
  // a path does not exist or is no font.
  bool load(const std::string& nameOrPath, float pixelSize);
  // Whether a font is loaded.
  bool isLoaded() const;
  // The family of the face in use ("DejaVu Sans"); empty when none is loaded.
  std::string getFamilyName() const;
  // Draws UTF-8 text with its first baseline at y, in the current draw colour and under the
  // current transform; '\n' starts a new line, as far below as the tallest line height among
  // the fonts the text uses. Each line's left edge, centre or right edge is at x, as align says.
  void draw(const std::string& utf8, float x, float y, ofTextAlign align = OF_ALIGN_LEFT) const;
  // Shapes the text and rasterises its glyphs now (opening the fallback fonts it needs) and,
  // when called with a current GL context, uploads the atlas and readies the renderer for text,
  // so that the first draw of the text does not stall. Draws nothing.
  void prepare(const std::string& utf8) const;
  float width(const std::string& utf8) const;  // advance width of the widest line, after shaping
  // The box of the ink that draw(utf8, x, y) lays down, relative to (x, y): y < 0 is above the
  // first baseline. All zero when the text draws nothing.
  ofTextBox inkBox(const std::string& utf8) const;
  // Pixels above the baseline, below it (positive) and from one baseline to the next: the
  // largest of the font's and of the fallback fonts it has used so far.
  float ascent() const;
  float descent() const;
  float lineHeight() const;

 private:
  friend class ofTextBatch;
  std::shared_ptr<ofFontState> state;
};

// Draws with the default font (DejaVu Sans at 16 px, loaded on first use).
void ofDrawText(const std::string& utf8, float x, float y);
