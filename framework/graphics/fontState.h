#pragma once
// What a loaded font keeps: its faces, its shaper, its glyph atlas and each text laid out, with
// the quads drawn for it. Private to the text code (ofFont and ofTextBatch); used on the thread
// that draws, as the font.
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/font.h"
#include "graphics/fontAtlas.h"
#include "graphics/fontFaces.h"
#include "graphics/fontLayout.h"

// A text laid out, and its quads for one alignment while the atlas keeps their glyphs.
struct TextLayout {
  struct Line {
    size_t first, count;  // its glyphs in placed
    float width;
  };
  std::vector<Placed> placed;
  std::vector<Line> lines;
  float width = 0;        // of the widest line
  float lineSpacing = 0;  // the largest line height of the faces it uses
  bool inkKnown = false;
  ofTextBox ink{0, 0, 0, 0};

  // x, y and texture coordinates u, v per corner, six corners per glyph, relative to the
  // whole-pixel origin; outline glyphs (drawn in the current colour) apart from colour glyphs.
  std::vector<float> grey, colour;
  unsigned generation = 0;  // the atlas's when the quads were made
  int rows = 0;             // the atlas's height then, which v is a share of
  int align = -1;           // the alignment they were made for; -1 when there are none
  // The top-left corner of glyph g, placed as p on line k, relative to the origin: whole
  // pixels, so that at scale 1 each atlas texel lands on one pixel.
  void corner(size_t k, int alignment, const Placed& p, const Glyph& g, float& x, float& y) const {
    const float w = lines[k].width;
    const float left = alignment == OF_ALIGN_CENTER ? -w / 2 : alignment == OF_ALIGN_RIGHT ? -w : 0;
    x = whole(left) + whole(p.x) + g.left;
    y = whole(k * lineSpacing) + whole(p.y) - g.top;
  }
  static float whole(float v) { return std::floor(v + 0.5f); }
};

// The record behind an ofFont, shared by its copies.
struct ofFontState {
  FaceSet faces;
  LineShaper shaper;
  GlyphAtlas atlas;
  std::unordered_map<std::string, TextLayout> kept;
  std::vector<float> placedQuads;  // the quads being drawn, moved to their place; reused

  TextLayout& layout(const std::string& utf8);
  Glyph glyph(const Placed& p, TextLayout* drawnFirst, float x, float y);
  void makeQuads(TextLayout& l, int align, float x, float y);
  void toTextureCoordinates(TextLayout& l);
  void drawQuads(const TextLayout& l, float x, float y);
};

// Saves the drawing state and sets the one text is drawn with: a texture modulating the colour,
// source-alpha blending, vertex and texture-coordinate arrays (the atlas is the caller's to
// bind). endTextDrawing puts back what was saved.
void beginTextDrawing();
void endTextDrawing();
