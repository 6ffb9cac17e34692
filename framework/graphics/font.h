#pragma once
// Text: fonts found with fontconfig, rasterised with FreeType and shaped with HarfBuzz (kerning,
// ligatures, combining marks, right-to-left and joined scripts). Each glyph is rasterised once
// into a texture atlas of its font and size and drawn as a textured quad in the current colour,
// under the current transform. Characters the font lacks come from a fontconfig fallback font
// that has them, else the font's missing-glyph box; invalid UTF-8 draws U+FFFD.
//
// Loading and measuring need no OpenGL context; drawing runs on the thread that owns the
// context, as every drawing call. A copy of an ofFont shares the loaded font and its atlas.
#include <memory>
#include <string>

struct ofFontState;

class ofFont {
 public:
  // A fontconfig pattern ("DejaVu Sans", "DejaVu Serif:bold", "monospace") or a font file's path;
  // the size in pixels. False (and one OF_ERROR line) when a path does not exist or is no font.
  bool load(const std::string& nameOrPath, float pixelSize);
  // Whether a font is loaded.
  bool isLoaded() const;
  // Draws UTF-8 text with its baseline starting at (x, y), in the current draw colour and under
  // the current transform; '\n' starts a new line lineHeight() lower.
  void draw(const std::string& utf8, float x, float y) const;
  float width(const std::string& utf8) const;  // advance width of the widest line, after shaping
  float ascent() const;                        // pixels above the baseline
  float descent() const;                       // pixels below the baseline (positive)
  float lineHeight() const;                    // distance from one baseline to the next

 private:
  std::shared_ptr<ofFontState> state;
};

// Draws with the default font (DejaVu Sans at 16 px, loaded on first use).
void ofDrawText(const std::string& utf8, float x, float y);
