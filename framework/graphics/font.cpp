// Fonts, in four steps: finding (fontconfig), laying out a line (HarfBuzz decodes the UTF-8,
// the line is cut into runs of one face and one script, each run is shaped), rasterising
// glyphs into the atlas (FreeType, shelf packing) and drawing the atlas quads (OpenGL).
#include "graphics/font.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "utils/log.h"

namespace {
constexpr int atlasWidth = 1024;
constexpr int firstAtlasHeight = 256;
constexpr int maxAtlasHeight = 2048;
constexpr int maxFaces = 16;  // the font and its fallbacks
constexpr float maxPixelSize = 4096;
constexpr int loadFlags = FT_LOAD_DEFAULT;

FT_Library freetype() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return library;
}

// One font file at the font's size, for FreeType and HarfBuzz alike.
struct Face {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  std::string file;
  ~Face() {
    if (hb) hb_font_destroy(hb);
    if (ft) FT_Done_Face(ft);
  }
};

std::unique_ptr<Face> openFace(const std::string& file, int index, float pixelSize) {
  FT_Library library = freetype();
  auto face = std::make_unique<Face>();
  if (!library || FT_New_Face(library, file.c_str(), index, &face->ft) != 0) {
    face->ft = nullptr;
    return nullptr;
  }
  if (FT_Set_Char_Size(face->ft, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72) != 0 &&
      (face->ft->num_fixed_sizes == 0 || FT_Select_Size(face->ft, 0) != 0))
    return nullptr;
  face->hb = hb_ft_font_create_referenced(face->ft);
  face->file = file;
  return face;
}

// Where a glyph lies in the atlas and how its bitmap sits against the pen.
struct Glyph {
  int x = 0, y = 0, w = 0, h = 0;
  int left = 0, top = 0;
};

// A glyph of a laid-out line, its origin relative to the line's start on the baseline.
struct Placed {
  int face;
  unsigned id;
  float x, y;
};

// Codepoints [start, start + length) of a line, shaped with one face in one script.
struct Run {
  int start, length, face;
  hb_script_t script;
};

bool isMark(hb_codepoint_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:  // joiners, direction marks
      return true;
    default:
      return c >= 0xFE00 && c <= 0xFE0F;  // variation selectors
  }
}

bool scriptOfItsOwn(hb_script_t s) {
  return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN;
}
}  // namespace

struct ofFontState {
  std::vector<std::unique_ptr<Face>> faces;  // the font first, then fallbacks as they are needed
  float pixelSize = 0;
  FcFontSet* fallbackList = nullptr;  // fonts in fontconfig's order of preference, made on first miss
  bool fallbackListMade = false;
  std::unordered_map<hb_codepoint_t, int> faceOf;  // face of each codepoint the font lacks

  std::unordered_map<uint64_t, Glyph> glyphs;  // by face << 32 | glyph id
  std::vector<uint8_t> atlas;                  // coverage, atlasWidth wide, top row first
  int atlasHeight = 0;
  int shelfX = 1, shelfY = 1, shelfHeight = 0;
  int dirtyFrom = 0, dirtyTo = 0;  // atlas rows not yet in the texture
  GLuint texture = 0;
  int textureHeight = 0;

  // Scratch, reused by every call so that drawing the same text again allocates nothing.
  hb_buffer_t* decoded = hb_buffer_create();
  hb_buffer_t* shaped = hb_buffer_create();
  std::vector<hb_codepoint_t> codepoints;
  std::vector<Run> runs;
  std::vector<Placed> placed;
  std::vector<float> vertices;  // x, y and atlas texel u, v per corner, six corners per glyph

  ~ofFontState() {
    hb_buffer_destroy(decoded);
    hb_buffer_destroy(shaped);
    if (fallbackList) FcFontSetDestroy(fallbackList);
    if (texture) glDeleteTextures(1, &texture);
  }

  int faceFor(hb_codepoint_t c);
  int addFallback(hb_codepoint_t c);
  float layOut(const char* text, int length, bool place);
  const Glyph& glyph(int face, unsigned id, bool& full);
  void clearAtlas();
  void flush();
};

//----------------------------------------------------------------------------------------------
// Finding fonts

namespace {
bool fontconfigReady() {
  static const bool ready = FcInit() == FcTrue;
  return ready;
}

// A file name rather than a fontconfig pattern: it exists, has a folder or a font's extension.
bool looksLikePath(const std::string& s) {
  std::error_code error;
  if (std::filesystem::is_regular_file(s, error)) return true;
  if (s.find('/') != std::string::npos) return true;
  std::string extension = std::filesystem::path(s).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* known : {".ttf", ".otf", ".ttc", ".otc", ".pfb", ".pfa", ".woff", ".woff2", ".pcf"})
    if (extension == known) return true;
  return false;
}

// The file and face index fontconfig chooses for a pattern; false when it chooses none.
bool matchPattern(const std::string& name, std::string& file, int& index) {
  if (!fontconfigReady()) return false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (!pattern) return false;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* path = nullptr;
  const bool found = match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
  if (found) {
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  if (match) FcPatternDestroy(match);
  return found;
}
}  // namespace

int ofFontState::faceFor(hb_codepoint_t c) {
  if (FT_Get_Char_Index(faces[0]->ft, c)) return 0;
  const auto known = faceOf.find(c);
  if (known != faceOf.end()) return known->second;
  int chosen = 0;
  for (size_t i = 1; i < faces.size() && !chosen; ++i)
    if (FT_Get_Char_Index(faces[i]->ft, c)) chosen = static_cast<int>(i);
  if (!chosen) chosen = addFallback(c);
  faceOf[c] = chosen;
  return chosen;
}

// Opens the first font of fontconfig's fallback list for this font that has c; 0 (the font
// itself, whose missing-glyph box is then drawn) when none has it.
int ofFontState::addFallback(hb_codepoint_t c) {
  if (static_cast<int>(faces.size()) >= maxFaces || !fontconfigReady()) return 0;
  if (!fallbackListMade) {
    fallbackListMade = true;
    FcPattern* pattern = FcPatternCreate();
    if (faces[0]->ft->family_name)
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faces[0]->ft->family_name));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    fallbackList = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
  }
  if (!fallbackList) return 0;
  for (int i = 0; i < fallbackList->nfont; ++i) {
    FcPattern* font = fallbackList->fonts[i];
    FcCharSet* charset = nullptr;
    FcChar8* path = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, c) ||
        FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch)
      continue;
    const std::string file = reinterpret_cast<const char*>(path);
    if (std::any_of(faces.begin(), faces.end(), [&](const std::unique_ptr<Face>& f) { return f->file == file; }))
      continue;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    std::unique_ptr<Face> face = openFace(file, index, pixelSize);
    if (!face || !FT_Get_Char_Index(face->ft, c)) continue;
    faces.push_back(std::move(face));
    return static_cast<int>(faces.size()) - 1;
  }
  return 0;
}

//----------------------------------------------------------------------------------------------
// Laying out one line

// Shapes text[0, length) (no '\n') and returns its advance width; with place, the glyphs'
// positions are left in `placed`, left to right.
float ofFontState::layOut(const char* text, int length, bool place) {
  placed.clear();
  // HarfBuzz decodes, replacing each invalid sequence with U+FFFD.
  hb_buffer_clear_contents(decoded);
  hb_buffer_add_utf8(decoded, text, length, 0, length);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(decoded, &count);
  codepoints.resize(count);
  for (unsigned i = 0; i < count; ++i) codepoints[i] = info[i].codepoint;

  // Runs: a new one where the face or the script changes. Marks, joiners and neutral
  // characters (spaces, punctuation) stay in the run before them when its face has them, and
  // take its script.
  runs.clear();
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (unsigned i = 0; i < count; ++i) {
    const hb_codepoint_t c = codepoints[i];
    const hb_script_t script = hb_unicode_script(unicode, c);
    int face = -1;
    if (!runs.empty() && (isMark(c) || !scriptOfItsOwn(script)) && FT_Get_Char_Index(faces[runs.back().face]->ft, c))
      face = runs.back().face;
    if (face < 0) face = faceFor(c);
    if (!runs.empty() && runs.back().face == face &&
        (!scriptOfItsOwn(script) || !scriptOfItsOwn(runs.back().script) || runs.back().script == script)) {
      ++runs.back().length;
      if (!scriptOfItsOwn(runs.back().script)) runs.back().script = script;
    } else {
      runs.push_back({static_cast<int>(i), 1, face, script});
    }
  }

  // A line that starts in a right-to-left script runs its runs from the right.
  bool rightToLeft = false;
  for (const Run& r : runs)
    if (scriptOfItsOwn(r.script)) {
      rightToLeft = hb_script_get_horizontal_direction(r.script) == HB_DIRECTION_RTL;
      break;
    }

  hb_position_t pen = 0;
  for (size_t k = 0; k < runs.size(); ++k) {
    const Run& r = runs[rightToLeft ? runs.size() - 1 - k : k];
    hb_buffer_clear_contents(shaped);
    hb_buffer_add_codepoints(shaped, codepoints.data(), static_cast<int>(count), static_cast<unsigned>(r.start),
                             r.length);
    if (scriptOfItsOwn(r.script)) {
      hb_buffer_set_script(shaped, r.script);
      hb_buffer_set_direction(shaped, hb_script_get_horizontal_direction(r.script));
    }
    hb_buffer_guess_segment_properties(shaped);
    hb_shape(faces[r.face]->hb, shaped, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* glyphInfo = hb_buffer_get_glyph_infos(shaped, &n);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(shaped, &n);
    for (unsigned i = 0; i < n; ++i) {
      if (place)
        placed.push_back({r.face, glyphInfo[i].codepoint, (pen + position[i].x_offset) / 64.0f,
                          -position[i].y_offset / 64.0f});
      pen += position[i].x_advance;
    }
  }
  return pen / 64.0f;
}

//----------------------------------------------------------------------------------------------
// The atlas

void ofFontState::clearAtlas() {
  glyphs.clear();
  atlasHeight = firstAtlasHeight;
  atlas.assign(static_cast<size_t>(atlasWidth) * atlasHeight, 0);
  shelfX = shelfY = 1;
  shelfHeight = 0;
  dirtyFrom = 0;
  dirtyTo = atlasHeight;
}

// The glyph, rasterised into the atlas the first time; full is set (and nothing placed) when
// the atlas has no room left for it.
const Glyph& ofFontState::glyph(int face, unsigned id, bool& full) {
  static const Glyph none;
  full = false;
  const uint64_t key = static_cast<uint64_t>(face) << 32 | id;
  const auto known = glyphs.find(key);
  if (known != glyphs.end()) return known->second;
  FT_Face ft = faces[face]->ft;
  if (FT_Load_Glyph(ft, id, loadFlags | FT_LOAD_RENDER) != 0) return glyphs[key] = none;
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  Glyph g;
  g.w = static_cast<int>(bitmap.width);
  g.h = static_cast<int>(bitmap.rows);
  g.left = ft->glyph->bitmap_left;
  g.top = ft->glyph->bitmap_top;
  if (g.w == 0 || g.h == 0 || g.w + 2 > atlasWidth || g.h + 2 > maxAtlasHeight) return glyphs[key] = Glyph{};
  if (atlas.empty()) clearAtlas();
  if (shelfX + g.w + 1 > atlasWidth) {
    shelfY += shelfHeight + 1;
    shelfX = 1;
    shelfHeight = 0;
  }
  while (shelfY + g.h + 1 > atlasHeight) {
    if (atlasHeight >= maxAtlasHeight) {
      full = true;
      return none;
    }
    atlasHeight *= 2;
    atlas.resize(static_cast<size_t>(atlasWidth) * atlasHeight, 0);
  }
  g.x = shelfX;
  g.y = shelfY;
  shelfX += g.w + 1;
  shelfHeight = std::max(shelfHeight, g.h);
  for (int row = 0; row < g.h; ++row) {
    const uint8_t* from = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    uint8_t* to = &atlas[static_cast<size_t>(g.y + row) * atlasWidth + g.x];
    for (int col = 0; col < g.w; ++col) {
      switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_MONO: to[col] = (from[col >> 3] >> (7 - (col & 7)) & 1) ? 255 : 0; break;
        case FT_PIXEL_MODE_BGRA: to[col] = from[col * 4 + 3]; break;
        default: to[col] = from[col]; break;
      }
    }
  }
  if (dirtyFrom >= dirtyTo) dirtyFrom = dirtyTo = g.y;
  dirtyFrom = std::min(dirtyFrom, g.y);
  dirtyTo = std::max(dirtyTo, g.y + g.h);
  return glyphs[key] = g;
}

//----------------------------------------------------------------------------------------------
// Drawing

// Draws the quads gathered so far, bringing the texture up to date with the atlas first.
void ofFontState::flush() {
  if (vertices.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT | GL_CLIENT_PIXEL_STORE_BIT);
  if (!texture) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (textureHeight != atlasHeight) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, atlasWidth, atlasHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE, atlas.data());
    textureHeight = atlasHeight;
  } else if (dirtyFrom < dirtyTo) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyFrom, atlasWidth, dirtyTo - dirtyFrom, GL_ALPHA, GL_UNSIGNED_BYTE,
                    &atlas[static_cast<size_t>(dirtyFrom) * atlasWidth]);
  }
  dirtyFrom = dirtyTo = 0;
  // Atlas texels to texture coordinates, now that the atlas has its height for this batch.
  for (size_t i = 0; i < vertices.size(); i += 4) {
    vertices[i + 2] /= atlasWidth;
    vertices[i + 3] /= static_cast<float>(atlasHeight);
  }
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), vertices.data());
  glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), vertices.data() + 2);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 4));
  glPopClientAttrib();
  glPopAttrib();
  vertices.clear();
}

bool ofFont::load(const std::string& nameOrPath, float pixelSize) {
  state.reset();
  if (!(pixelSize > 0 && pixelSize <= maxPixelSize)) {
    ofLogMessage(OF_ERROR, "ofFont: %g is not a pixel size (above 0, up to %g)", pixelSize, maxPixelSize);
    return false;
  }
  std::string file;
  int index = 0;
  if (looksLikePath(nameOrPath)) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(nameOrPath, error)) {
      ofLogMessage(OF_ERROR, "ofFont: %s: no such font file", nameOrPath.c_str());
      return false;
    }
    file = nameOrPath;
  } else if (!matchPattern(nameOrPath, file, index)) {
    ofLogMessage(OF_ERROR, "ofFont: no font matches '%s'", nameOrPath.c_str());
    return false;
  }
  std::unique_ptr<Face> face = openFace(file, index, pixelSize);
  if (!face) {
    ofLogMessage(OF_ERROR, "ofFont: %s: not a font FreeType can read", file.c_str());
    return false;
  }
  auto loaded = std::make_shared<ofFontState>();
  loaded->pixelSize = pixelSize;
  loaded->faces.push_back(std::move(face));
  state = std::move(loaded);
  return true;
}

bool ofFont::isLoaded() const { return state != nullptr; }

void ofFont::draw(const std::string& utf8, float x, float y) const {
  if (!state) return;
  ofFontState& s = *state;
  float baseline = y;
  for (size_t start = 0; start <= utf8.size();) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    s.layOut(utf8.data() + start, static_cast<int>(end - start), true);
    // Whole-pixel glyph origins: at scale 1 each atlas texel lands on one pixel.
    const float originX = std::floor(x + 0.5f), originY = std::floor(baseline + 0.5f);
    for (const Placed& p : s.placed) {
      bool full = false;
      Glyph g = s.glyph(p.face, p.id, full);
      if (full) {  // draw what refers to the old atlas, then start a new one
        s.flush();
        s.clearAtlas();
        g = s.glyph(p.face, p.id, full);
      }
      if (g.w == 0) continue;
      const float x0 = originX + std::floor(p.x + 0.5f) + g.left, y0 = originY + std::floor(p.y + 0.5f) - g.top;
      const float x1 = x0 + g.w, y1 = y0 + g.h;
      const float u0 = static_cast<float>(g.x), u1 = static_cast<float>(g.x + g.w);
      const float v0 = static_cast<float>(g.y), v1 = static_cast<float>(g.y + g.h);
      for (float v : {x0, y0, u0, v0, x1, y0, u1, v0, x1, y1, u1, v1, x0, y0, u0, v0, x1, y1, u1, v1, x0, y1, u0, v1})
        s.vertices.push_back(v);
    }
    baseline += lineHeight();
    start = end + 1;
  }
  s.flush();
}

float ofFont::width(const std::string& utf8) const {
  if (!state) return 0;
  float widest = 0;
  for (size_t start = 0; start <= utf8.size();) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    widest = std::max(widest, state->layOut(utf8.data() + start, static_cast<int>(end - start), false));
    start = end + 1;
  }
  return widest;
}

float ofFont::ascent() const { return state ? state->faces[0]->ft->size->metrics.ascender / 64.0f : 0; }

float ofFont::descent() const { return state ? -state->faces[0]->ft->size->metrics.descender / 64.0f : 0; }

float ofFont::lineHeight() const { return state ? state->faces[0]->ft->size->metrics.height / 64.0f : 0; }

void ofDrawText(const std::string& utf8, float x, float y) {
  static ofFont font;
  static bool tried = false;
  if (!tried) {
    tried = true;
    font.load("DejaVu Sans", 16);
  }
  font.draw(utf8, x, y);
}
