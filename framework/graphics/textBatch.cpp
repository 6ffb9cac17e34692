// A batch keeps, per glyph, its corners already under the transform of its add(), its colour and
// which glyph it is; the atlas places are looked up when it is drawn, so that an atlas that
// started again in between (the font drawn elsewhere, or a batch too big for it) costs a
// re-rasterising, never a wrong glyph.
#include "graphics/textBatch.h"

#include <GL/gl.h>

#include "graphics/fontState.h"

namespace {
// Floats per corner drawn: x, y, z, w, then u, v, then r, g, b, a.
constexpr int cornerFloats = 10;
}  // namespace

struct ofTextBatchState {
  struct Quad {
    float corners[4][4];  // top-left, top-right, bottom-right, bottom-left, in eye space
    float colour[4];
    int face;
    unsigned id;
  };
  struct Run {
    std::shared_ptr<ofFontState> font;
    size_t first, count;  // its quads
  };
  std::vector<Quad> quads;
  std::vector<Run> runs;
  std::vector<float> corners;  // the part of a run being drawn; reused

  void drawRun(const Run& run);
  void drawCorners(ofFontState& font);
};

namespace {
// m (column-major, as GL keeps it) times (x, y, 0, 1).
void transform(const float m[16], float x, float y, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = m[i] * x + m[4 + i] * y + m[12 + i];
}
}  // namespace

ofTextBatch::ofTextBatch() : state(std::make_unique<ofTextBatchState>()) {}
ofTextBatch::~ofTextBatch() = default;
ofTextBatch::ofTextBatch(ofTextBatch&&) noexcept = default;
ofTextBatch& ofTextBatch::operator=(ofTextBatch&&) noexcept = default;

void ofTextBatch::add(const ofFont& font, const std::string& utf8, float x, float y, ofTextAlign align) {
  if (!font.state || !state) return;
  ofFontState& s = *font.state;
  TextLayout& l = s.layout(utf8);
  GLfloat m[16], current[4];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  glGetFloatv(GL_CURRENT_COLOR, current);
  const float originX = TextLayout::whole(x), originY = TextLayout::whole(y);
  if (state->runs.empty() || state->runs.back().font != font.state)
    state->runs.push_back({font.state, state->quads.size(), 0});
  ofTextBatchState::Run& run = state->runs.back();
  for (size_t k = 0; k < l.lines.size(); ++k)
    for (size_t i = l.lines[k].first; i < l.lines[k].first + l.lines[k].count; ++i) {
      const Placed& p = l.placed[i];
      const Glyph g = s.glyph(p, nullptr, 0, 0);
      if (g.w == 0) continue;
      float x0, y0;
      l.corner(k, align, p, g, x0, y0);
      x0 += originX;
      y0 += originY;
      ofTextBatchState::Quad q;
      transform(m, x0, y0, q.corners[0]);
      transform(m, x0 + g.w, y0, q.corners[1]);
      transform(m, x0 + g.w, y0 + g.h, q.corners[2]);
      transform(m, x0, y0 + g.h, q.corners[3]);
      for (int c = 0; c < 4; ++c) q.colour[c] = g.colour && c < 3 ? 1.0f : current[c];
      q.face = p.face;
      q.id = p.id;
      state->quads.push_back(q);
      ++run.count;
    }
}

void ofTextBatch::draw() {
  if (!state || state->quads.empty()) {
    clear();
    return;
  }
  beginTextDrawing();
  glEnableClientState(GL_COLOR_ARRAY);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();  // the corners are in eye space already
  for (const ofTextBatchState::Run& run : state->runs) state->drawRun(run);
  glPopMatrix();
  endTextDrawing();
  clear();
}

// Each quad as two triangles, its glyph looked up (and placed again if the atlas started again
// since the add); an atlas that fills on the way has what was gathered drawn first.
void ofTextBatchState::drawRun(const Run& run) {
  ofFontState& font = *run.font;
  corners.clear();
  static constexpr int order[6] = {0, 1, 2, 0, 2, 3};
  for (size_t i = run.first; i < run.first + run.count; ++i) {
    const Quad& q = quads[i];
    bool full = false;
    Glyph g = font.atlas.glyph(font.faces, q.face, q.id, full);
    if (full) {
      drawCorners(font);
      font.atlas.clear();
      g = font.atlas.glyph(font.faces, q.face, q.id, full);
    }
    if (g.w == 0) continue;
    const float u[4] = {float(g.x), float(g.x + g.w), float(g.x + g.w), float(g.x)};
    const float v[4] = {float(g.y), float(g.y), float(g.y + g.h), float(g.y + g.h)};
    for (int c : order) {
      corners.insert(corners.end(), q.corners[c], q.corners[c] + 4);
      corners.push_back(u[c]);
      corners.push_back(v[c]);
      corners.insert(corners.end(), q.colour, q.colour + 4);
    }
  }
  drawCorners(font);
}

// Draws the corners gathered with font's atlas, their texel places made texture coordinates
// now that the atlas has its height for them.
void ofTextBatchState::drawCorners(ofFontState& font) {
  if (corners.empty()) return;
  const float rows = static_cast<float>(font.atlas.height());
  for (size_t i = 0; i < corners.size(); i += cornerFloats) {
    corners[i + 4] /= GlyphAtlas::width;
    corners[i + 5] /= rows;
  }
  font.atlas.bind();
  glVertexPointer(4, GL_FLOAT, cornerFloats * sizeof(float), corners.data());
  glTexCoordPointer(2, GL_FLOAT, cornerFloats * sizeof(float), corners.data() + 4);
  glColorPointer(4, GL_FLOAT, cornerFloats * sizeof(float), corners.data() + 6);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size() / cornerFloats));
  corners.clear();
}

void ofTextBatch::clear() {
  if (!state) return;
  state->quads.clear();
  state->runs.clear();  // lets go of the fonts
}

bool ofTextBatch::empty() const { return !state || state->quads.empty(); }
