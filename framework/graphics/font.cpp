// Fonts, in four steps: finding the font files (fontFaces), laying out a line (fontLayout),
// rasterising glyphs into the atlas (fontAtlas) and, here, keeping each text's layout and quads
// and drawing them (OpenGL).
#include "graphics/font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "graphics/fontState.h"
#include "utils/log.h"

namespace {
constexpr float maxPixelSize = 4096;
// Texts kept laid out; past this many the kept ones are dropped, so that a sketch drawing ever
// new texts (a clock, a counter) does not grow without end.
constexpr size_t maxKeptTexts = 1024;
}  // namespace

//----------------------------------------------------------------------------------------------
// Layouts

TextLayout& ofFontState::layout(const std::string& utf8) {
  const auto known = kept.find(utf8);
  if (known != kept.end()) return known->second;
  if (kept.size() >= maxKeptTexts) kept.clear();
  TextLayout& l = kept[utf8];
  uint32_t facesUsed = 1;  // the font's own line height always counts
  for (size_t start = 0; start <= utf8.size();) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    const size_t first = l.placed.size();
    const float w = shaper.layOut(utf8.data() + start, static_cast<int>(end - start), faces, l.placed, facesUsed);
    l.lines.push_back({first, l.placed.size() - first, w});
    l.width = std::max(l.width, w);
    start = end + 1;
  }
  for (size_t i = 0; i < faces.faces.size(); ++i)
    if (facesUsed >> i & 1) l.lineSpacing = std::max(l.lineSpacing, faces.faces[i]->lineHeight());
  return l;
}

// The glyph of p. A full atlas starts again for it, after the quads gathered so far in
// drawnFirst (which point into it) are drawn at (x, y).
Glyph ofFontState::glyph(const Placed& p, TextLayout* drawnFirst, float x, float y) {
  bool full = false;
  Glyph g = atlas.glyph(faces, p.face, p.id, full);
  if (full) {
    if (drawnFirst) {
      toTextureCoordinates(*drawnFirst);
      drawQuads(*drawnFirst, x, y);
      drawnFirst->grey.clear();
      drawnFirst->colour.clear();
      drawnFirst->align = -1;  // what is left is not the whole text
    }
    atlas.clear();
    g = atlas.glyph(faces, p.face, p.id, full);
  }
  return g;
}

void ofFontState::makeQuads(TextLayout& l, int align, float x, float y) {
  l.grey.clear();
  l.colour.clear();
  l.align = align;
  l.generation = atlas.generation();
  for (size_t k = 0; k < l.lines.size(); ++k) {
    for (size_t i = l.lines[k].first; i < l.lines[k].first + l.lines[k].count; ++i) {
      const Placed& p = l.placed[i];
      const Glyph g = glyph(p, &l, x, y);
      if (g.w == 0) continue;
      float x0, y0;
      l.corner(k, align, p, g, x0, y0);
      const float x1 = x0 + g.w, y1 = y0 + g.h;
      const float u0 = static_cast<float>(g.x), u1 = static_cast<float>(g.x + g.w);
      const float v0 = static_cast<float>(g.y), v1 = static_cast<float>(g.y + g.h);
      std::vector<float>& to = g.colour ? l.colour : l.grey;
      for (float v : {x0, y0, u0, v0, x1, y0, u1, v0, x1, y1, u1, v1, x0, y0, u0, v0, x1, y1, u1, v1, x0, y1, u0, v1})
        to.push_back(v);
    }
  }
  if (l.generation != atlas.generation()) l.align = -1;  // drawn in parts while the atlas started again
  toTextureCoordinates(l);
}

// Atlas texels to texture coordinates, now that the atlas has its height for these quads.
void ofFontState::toTextureCoordinates(TextLayout& l) {
  l.rows = atlas.height();
  for (std::vector<float>* quads : {&l.grey, &l.colour})
    for (size_t i = 0; i < quads->size(); i += 4) {
      (*quads)[i + 2] /= GlyphAtlas::width;
      (*quads)[i + 3] /= static_cast<float>(l.rows);
    }
}

// Draws l's quads with the whole-pixel origin at (x, y). On Mesa's software renderer the cost
// of a call is nearly all in the state changed around the draw, not in the quads.
void ofFontState::drawQuads(const TextLayout& l, float x, float y) {
  if (l.grey.empty() && l.colour.empty()) return;
  beginTextDrawing();
  atlas.bind();
  for (const std::vector<float>* quads : {&l.grey, &l.colour}) {
    if (quads->empty()) continue;
    if (quads == &l.colour) {  // their own colours, with the current alpha
      GLfloat current[4];
      glGetFloatv(GL_CURRENT_COLOR, current);
      glColor4f(1, 1, 1, current[3]);
    }
    placedQuads.assign(quads->begin(), quads->end());
    for (size_t i = 0; i < placedQuads.size(); i += 4) {
      placedQuads[i] += x;
      placedQuads[i + 1] += y;
    }
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), placedQuads.data());
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), placedQuads.data() + 2);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(placedQuads.size() / 4));
  }
  endTextDrawing();
}

void beginTextDrawing() {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void endTextDrawing() {
  glPopClientAttrib();
  glPopAttrib();
}

//----------------------------------------------------------------------------------------------
// The font

bool ofFont::load(const std::string& nameOrPath, float pixelSize) {
  state.reset();
  if (!(pixelSize > 0 && pixelSize <= maxPixelSize)) {
    ofLogMessage(OF_ERROR, "ofFont: %g is not a pixel size (above 0, up to %g)", pixelSize, maxPixelSize);
    return false;
  }
  FontMatch match;
  if (looksLikePath(nameOrPath)) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(nameOrPath, error)) {
      ofLogMessage(OF_ERROR, "ofFont: %s: no such font file", nameOrPath.c_str());
      return false;
    }
    match.file = nameOrPath;
  } else if (!matchPattern(nameOrPath, match)) {
    ofLogMessage(OF_ERROR, "ofFont: no font matches '%s'", nameOrPath.c_str());
    return false;
  }
  std::unique_ptr<Face> face = openFace(match.file, match.index, pixelSize);
  if (!face) {
    ofLogMessage(OF_ERROR, "ofFont: %s: not a font FreeType can read", match.file.c_str());
    return false;
  }
  auto loaded = std::make_shared<ofFontState>();
  loaded->faces.pixelSize = pixelSize;
  loaded->faces.faces.push_back(std::move(face));
  state = std::move(loaded);
  if (!match.asked.empty())
    ofLogMessage(OF_WARNING, "ofFont: no font of the family '%s'; using '%s'", match.asked.c_str(),
                 getFamilyName().c_str());
  return true;
}

bool ofFont::isLoaded() const { return state != nullptr; }

std::string ofFont::getFamilyName() const {
  const char* family = state ? state->faces.faces[0]->ft->family_name : nullptr;
  return family ? family : "";
}

void ofFont::draw(const std::string& utf8, float x, float y, ofTextAlign align) const {
  if (!state) return;
  ofFontState& s = *state;
  TextLayout& l = s.layout(utf8);
  const float originX = TextLayout::whole(x), originY = TextLayout::whole(y);
  if (l.align != align || l.generation != s.atlas.generation() || l.rows != s.atlas.height())
    s.makeQuads(l, align, originX, originY);
  s.drawQuads(l, originX, originY);
}

void ofFont::prepare(const std::string& utf8) const {
  if (!state) return;
  for (const Placed& p : state->layout(utf8).placed) state->glyph(p, nullptr, 0, 0);
  // With a context (no context answers no version): the texture uploaded and a quad of no
  // area drawn, which has the renderer build what text drawing needs (Mesa's software renderer
  // compiles a shader for it on the first draw).
  if (!glGetString(GL_VERSION)) return;
  TextLayout nothing;
  nothing.grey.assign(24, 0.0f);
  state->drawQuads(nothing, 0, 0);
}

float ofFont::width(const std::string& utf8) const { return state ? state->layout(utf8).width : 0; }

ofTextBox ofFont::inkBox(const std::string& utf8) const {
  if (!state) return {0, 0, 0, 0};
  TextLayout& l = state->layout(utf8);
  if (l.inkKnown) return l.ink;
  float left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (size_t k = 0; k < l.lines.size(); ++k)
    for (size_t i = l.lines[k].first; i < l.lines[k].first + l.lines[k].count; ++i) {
      const Placed& p = l.placed[i];
      const Glyph g = state->glyph(p, nullptr, 0, 0);
      if (g.w == 0) continue;
      float x0, y0;
      l.corner(k, OF_ALIGN_LEFT, p, g, x0, y0);
      left = any ? std::min(left, x0) : x0;
      top = any ? std::min(top, y0) : y0;
      right = any ? std::max(right, x0 + g.w) : x0 + g.w;
      bottom = any ? std::max(bottom, y0 + g.h) : y0 + g.h;
      any = true;
    }
  l.ink = {left, top, right - left, bottom - top};
  l.inkKnown = true;
  return l.ink;
}

namespace {
// The largest of one measure over the font and the fallbacks it has opened.
float largest(const std::shared_ptr<ofFontState>& state, float (Face::*measure)() const) {
  float most = 0;
  if (state)
    for (const std::unique_ptr<Face>& face : state->faces.faces) most = std::max(most, ((*face).*measure)());
  return most;
}
}  // namespace

float ofFont::ascent() const { return largest(state, &Face::ascent); }

float ofFont::descent() const { return largest(state, &Face::descent); }

float ofFont::lineHeight() const { return largest(state, &Face::lineHeight); }

void ofDrawText(const std::string& utf8, float x, float y) {
  static ofFont font;
  static bool tried = false;
  if (!tried) {
    tried = true;
    font.load("DejaVu Sans", 16);
  }
  font.draw(utf8, x, y);
}
