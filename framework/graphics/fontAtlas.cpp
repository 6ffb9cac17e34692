// Rasterising glyphs into the atlas and keeping its texture up to date.
#include "graphics/fontAtlas.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int firstHeight = 256;
constexpr int maxHeight = 2048;

// One pixel of a FreeType bitmap as premultiplied RGBA on a 0-255 scale; coverage is white.
void premultiplied(const FT_Bitmap& b, int x, int y, float out[4]) {
  // pitch is the signed byte count from one row to the next, so the product is taken as ptrdiff_t
  // before it offsets the buffer.
  const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
  switch (b.pixel_mode) {
    // FreeType's BGRA bitmaps are already premultiplied, so only the channel order changes, from
    // BGRA to RGBA.
    case FT_PIXEL_MODE_BGRA:
      out[0] = row[x * 4 + 2];
      out[1] = row[x * 4 + 1];
      out[2] = row[x * 4];
      out[3] = row[x * 4 + 3];
      return;
    // One bit per pixel, most significant bit first: x = 10 reads byte 1, bit 7 - 2 = 5, and gives
    // full or no coverage.
    case FT_PIXEL_MODE_MONO: out[0] = out[1] = out[2] = out[3] = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0; return;
    // One grey coverage byte per pixel, used for all four channels: premultiplied white.
    default: out[0] = out[1] = out[2] = out[3] = row[x]; return;
  }
}
}  // namespace

GlyphAtlas::~GlyphAtlas() {
  if (texture) glDeleteTextures(1, &texture);
}

void GlyphAtlas::clear() {
  glyphs.clear();
  // The atlas restarts 256 rows tall; place doubles this (512, 1024, 2048) only as glyphs need it.
  rows = firstHeight;
  // Zeroed texels are transparent, so unused space and the gaps between glyphs draw nothing.
  texels.assign(static_cast<size_t>(width) * rows * 4, 0);
  // Starting at (1, 1), with a one-texel gap after each glyph and shelf, keeps linear filtering
  // from mixing in a neighbour's texels.
  shelfX = shelfY = 1;
  shelfHeight = 0;
  // The whole atlas is dirty, so the next bind overwrites whatever the texture held before.
  dirtyFrom = 0;
  dirtyTo = rows;
  // Bumping generation tells layouts that their quads point at glyphs that are gone.
  ++cleared;
}

// Finds room for g's w x h on a shelf, growing the atlas up to its largest height.
bool GlyphAtlas::place(Glyph& g) {
  if (texels.empty()) clear();
  // A glyph that does not fit on the current shelf with its gap starts a new one below the tallest
  // glyph of that shelf. For example, shelfX 1000 and w 30 give 1031 > 1024.
  if (shelfX + g.w + 1 > width) {
    shelfY += shelfHeight + 1;
    shelfX = 1;
    shelfHeight = 0;
  }
  // Doubling keeps existing rows where they are, since rows are stored top first at a fixed width;
  // new rows come in zeroed.
  while (shelfY + g.h + 1 > rows) {
    if (rows >= maxHeight) return false;
    rows *= 2;
    texels.resize(static_cast<size_t>(width) * rows * 4, 0);
  }
  g.x = shelfX;
  g.y = shelfY;
  shelfX += g.w + 1;
  shelfHeight = std::max(shelfHeight, g.h);
  // An empty dirty range (from >= to) restarts at this glyph; otherwise it widens. For example,
  // after a bind, a glyph at y 40 with h 12 marks rows 40 to 52.
  if (dirtyFrom >= dirtyTo) dirtyFrom = dirtyTo = g.y;
  dirtyFrom = std::min(dirtyFrom, g.y);
  dirtyTo = std::max(dirtyTo, g.y + g.h);
  return true;
}

// Copies the bitmap into g's place, scaled to g's size with a box filter (in premultiplied
// colour, so that transparent pixels lend no colour to their neighbours); the atlas keeps
// straight alpha.
void GlyphAtlas::copyBitmap(const FT_Bitmap& bitmap, Glyph& g) {
  const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
  // For a 136-pixel emoji strike drawn at 16 px, sx is about 8.5 source pixels per atlas pixel.
  const float sx = static_cast<float>(w) / g.w, sy = static_cast<float>(h) / g.h;  // source pixels per pixel
  for (int y = 0; y < g.h; ++y) {
    uint8_t* to = &texels[(static_cast<size_t>(g.y + y) * width + g.x) * 4];
    for (int x = 0; x < g.w; ++x, to += 4) {
      float sum[4] = {0, 0, 0, 0};
      // Outline glyphs have scale 1, so their pixels are copied one to one.
      if (w == g.w && h == g.h) {
        premultiplied(bitmap, x, y, sum);
      } else {
        // The atlas pixel covers [x0, x1) of the source; each source pixel counts by the share of
        // that span it overlaps. With sx = 1.5, x = 1 covers [1.5, 3): pixel 1 weighs 0.5/1.5 and
        // pixel 2 weighs 1/1.5.
        const float x0 = x * sx, x1 = x0 + sx, y0 = y * sy, y1 = y0 + sy;
        for (int iy = static_cast<int>(y0); iy < std::min(h, static_cast<int>(std::ceil(y1))); ++iy) {
          const float wy = std::min(y1, iy + 1.0f) - std::max(y0, static_cast<float>(iy));
          for (int ix = static_cast<int>(x0); ix < std::min(w, static_cast<int>(std::ceil(x1))); ++ix) {
            const float weight = wy * (std::min(x1, ix + 1.0f) - std::max(x0, static_cast<float>(ix))) / (sx * sy);
            float p[4];
            premultiplied(bitmap, ix, iy, p);
            for (int c = 0; c < 4; ++c) sum[c] += p[c] * weight;
          }
        }
      }
      // Dividing by alpha undoes the premultiplication; grey coverage has sum[c] equal to sum[3],
      // so it stays white, and zero alpha stores black.
      const float alpha = std::min(255.0f, sum[3]);
      for (int c = 0; c < 3; ++c) to[c] = alpha > 0 ? static_cast<uint8_t>(std::lround(std::min(255.0f, sum[c] * 255 / alpha))) : 0;
      to[3] = static_cast<uint8_t>(std::lround(alpha));
    }
  }
}

// Narrows g to its ink: bitmaps (colour ones most) can have transparent margins, and a glyph's
// quad is its ink box.
void GlyphAtlas::trim(Glyph& g) const {
  auto alpha = [&](int x, int y) { return texels[(static_cast<size_t>(g.y + y) * width + g.x + x) * 4 + 3]; };
  auto emptyRow = [&](int y) {
    for (int x = 0; x < g.w; ++x)
      if (alpha(x, y)) return false;
    return true;
  };
  auto emptyColumn = [&](int x) {
    for (int y = 0; y < g.h; ++y)
      if (alpha(x, y)) return false;
    return true;
  };
  while (g.h > 0 && emptyRow(0)) ++g.y, --g.h, --g.top;
  while (g.h > 0 && emptyRow(g.h - 1)) --g.h;
  while (g.w > 0 && g.h > 0 && emptyColumn(0)) ++g.x, --g.w, ++g.left;
  while (g.w > 0 && g.h > 0 && emptyColumn(g.w - 1)) --g.w;
  // A glyph with no ink ends with both sizes zero. Its space in the atlas stays used.
  if (g.h == 0) g.w = 0;
}

const Glyph& GlyphAtlas::glyph(FaceSet& faces, int face, unsigned id, bool& full) {
  // A zero-sized glyph, which draws nothing, stands in for every glyph that cannot or need not be
  // drawn.
  static const Glyph none;
  full = false;
  // The face index goes in the high 32 bits and the glyph id in the low 32.
  const uint64_t key = static_cast<uint64_t>(face) << 32 | id;
  const auto known = glyphs.find(key);
  if (known != glyphs.end()) return known->second;
  const Face& f = *faces.faces[static_cast<size_t>(face)];
  FT_Face ft = f.ft;
  // FT_LOAD_COLOR is asked for only from fonts with colour data, so that their BGRA bitmaps and
  // colour layers are loaded.
  const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER | (FT_HAS_COLOR(ft) ? FT_LOAD_COLOR : 0);
  // Failures are stored as empty glyphs, so the load is not tried again.
  if (FT_Load_Glyph(ft, id, flags) != 0) return glyphs[key] = none;
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  Glyph g;
  g.colour = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
  // Strike bitmaps shrink by the face's scale; outline sizes stay as they are.
  g.w = static_cast<int>(std::lround(bitmap.width * f.scale));
  g.h = static_cast<int>(std::lround(bitmap.rows * f.scale));
  g.left = static_cast<int>(std::lround(ft->glyph->bitmap_left * f.scale));
  g.top = static_cast<int>(std::lround(ft->glyph->bitmap_top * f.scale));
  // Blank glyphs (a space) and glyphs larger than the atlas with its border are stored as empty
  // for good.
  if (bitmap.width == 0 || bitmap.rows == 0 || g.w == 0 || g.h == 0 || g.w + 2 > width || g.h + 2 > maxHeight)
    return glyphs[key] = none;
  // Nothing is stored here, so after a clear the same glyph can be placed again.
  if (!place(g)) {
    full = true;
    return none;
  }
  copyBitmap(bitmap, g);
  // Trimming after placing leaves the trimmed margins unused inside the atlas.
  trim(g);
  return glyphs[key] = g;
}

void GlyphAtlas::bind() {
  if (!texture) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The texture is already current: same height, no dirty rows.
  if (textureRows == rows && dirtyFrom >= dirtyTo) return;
  // The caller's unpack settings are saved and restored, and the upload reads texels as one
  // tightly packed block.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);  // the atlas's rows as they are
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  // A first upload, or an atlas that has grown, needs the texture reallocated at the new height
  // with all its texels.
  if (textureRows != rows) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    textureRows = rows;
  } else if (dirtyFrom < dirtyTo) {
    // Only the dirty rows are sent, across the full width, starting at the first dirty row's
    // texels.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyFrom, width, dirtyTo - dirtyFrom, GL_RGBA, GL_UNSIGNED_BYTE,
                    &texels[static_cast<size_t>(dirtyFrom) * width * 4]);
  }
  dirtyFrom = dirtyTo = 0;
  glPopClientAttrib();
}
