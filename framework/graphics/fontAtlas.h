#pragma once
// The glyphs of a font rasterised once into one RGBA texture atlas (shelf packing): outline
// glyphs as white with their coverage as alpha, to take the current colour; colour glyphs
// (bitmap strikes, layered colour fonts) in their own colours, scaled to the font's size.
// Private to the text code; the texture is made and updated on the thread that draws.
#include <GL/gl.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "graphics/fontFaces.h"

// Where a glyph lies in the atlas and how its bitmap sits against the pen, in pixels.
struct Glyph {
  int x = 0, y = 0, w = 0, h = 0;
  int left = 0, top = 0;
  bool colour = false;
};

class GlyphAtlas {
 public:
  static constexpr int width = 1024;
  GlyphAtlas() = default;
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;
  ~GlyphAtlas();
  // The glyph, rasterised into the atlas the first time; full is set (and nothing placed)
  // when the atlas has no room left for it.
  const Glyph& glyph(FaceSet& faces, int face, unsigned id, bool& full);
  // Empties the atlas: every glyph placed before is gone. Counted in generation().
  void clear();
  // Changes whenever glyphs placed before lose their place.
  unsigned generation() const { return cleared; }
  // Binds the texture, bringing it up to date with the atlas first.
  void bind();
  int height() const { return rows; }

 private:
  std::unordered_map<uint64_t, Glyph> glyphs;  // by face << 32 | glyph id
  std::vector<uint8_t> texels;                 // RGBA, width wide, top row first
  int rows = 0;
  int shelfX = 1, shelfY = 1, shelfHeight = 0;
  int dirtyFrom = 0, dirtyTo = 0;  // rows not yet in the texture
  unsigned cleared = 0;
  GLuint texture = 0;
  int textureRows = 0;

  bool place(Glyph& g);
  void copyBitmap(const FT_Bitmap& bitmap, Glyph& g);
  void trim(Glyph& g) const;
};
