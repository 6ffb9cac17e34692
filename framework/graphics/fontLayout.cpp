// One line of text, from UTF-8 to glyphs in their places.
#include "graphics/fontLayout.h"

#include <algorithm>

namespace {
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

LineShaper::LineShaper() : decoded(hb_buffer_create()), shaped(hb_buffer_create()) {}

LineShaper::~LineShaper() {
  hb_buffer_destroy(decoded);
  hb_buffer_destroy(shaped);
}

// Levels by the bidirectional algorithm, the paragraph's direction taken from its first strong
// character, and the visual order of the codepoints. Marks keep their logical place: HarfBuzz
// puts them on their base within a right-to-left run.
void LineShaper::resolveLevels() {
  const auto n = static_cast<FriBidiStrIndex>(codepoints.size());
  types.resize(codepoints.size());
  brackets.resize(codepoints.size());
  levels.assign(codepoints.size(), 0);
  visual.resize(codepoints.size());
  for (FriBidiStrIndex i = 0; i < n; ++i) visual[i] = i;
  const auto* text = reinterpret_cast<const FriBidiChar*>(codepoints.data());
  fribidi_get_bidi_types(text, n, types.data());
  fribidi_get_bracket_types(text, n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) ||
      !fribidi_reorder_line(0, types.data(), n, 0, direction, levels.data(), nullptr, visual.data())) {
    levels.assign(codepoints.size(), 0);  // out of memory: left to right, as stored
    for (FriBidiStrIndex i = 0; i < n; ++i) visual[i] = i;
  }
}

// Runs: a new one where the level, the face or the script changes. Marks, joiners and neutral
// characters (spaces, punctuation) stay in the run before them when its face has them and
// they share its level, and take its script.
void LineShaper::cutRuns(FaceSet& faces) {
  runs.clear();
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (size_t i = 0; i < codepoints.size(); ++i) {
    const hb_codepoint_t c = codepoints[i];
    const hb_script_t script = hb_unicode_script(unicode, c);
    const bool continues = !runs.empty() && runs.back().level == levels[i];
    int face = -1;
    if (continues && (isMark(c) || !scriptOfItsOwn(script)) && faces.has(runs.back().face, c)) face = runs.back().face;
    if (face < 0) face = faces.faceFor(c);
    if (continues && runs.back().face == face &&
        (!scriptOfItsOwn(script) || !scriptOfItsOwn(runs.back().script) || runs.back().script == script)) {
      ++runs.back().length;
      if (!scriptOfItsOwn(runs.back().script)) runs.back().script = script;
    } else {
      runs.push_back({static_cast<int>(i), 1, face, script, levels[i]});
    }
    runOf[i] = static_cast<int>(runs.size()) - 1;
  }
  // Each run is contiguous in the visual order too: the runs as they first appear in it.
  order.clear();
  for (const FriBidiStrIndex logical : visual) {
    const int run = runOf[static_cast<size_t>(logical)];
    if (order.empty() || order.back() != run) order.push_back(run);
  }
}

float LineShaper::layOut(const char* text, int length, FaceSet& faces, std::vector<Placed>& placed,
                         uint32_t& facesUsed) {
  // HarfBuzz decodes, replacing each invalid sequence with U+FFFD.
  hb_buffer_clear_contents(decoded);
  hb_buffer_add_utf8(decoded, text, length, 0, length);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(decoded, &count);
  codepoints.resize(count);
  for (unsigned i = 0; i < count; ++i) codepoints[i] = info[i].codepoint;
  runOf.resize(count);
  resolveLevels();
  cutRuns(faces);

  float pen = 0;
  for (const int index : order) {
    const Run& r = runs[static_cast<size_t>(index)];
    const Face& face = *faces.faces[static_cast<size_t>(r.face)];
    facesUsed |= 1u << r.face;
    hb_buffer_clear_contents(shaped);
    hb_buffer_add_codepoints(shaped, codepoints.data(), static_cast<int>(count), static_cast<unsigned>(r.start),
                             r.length);
    hb_buffer_set_direction(shaped, r.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (scriptOfItsOwn(r.script)) hb_buffer_set_script(shaped, r.script);
    hb_buffer_guess_segment_properties(shaped);
    hb_shape(face.hb, shaped, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* glyphInfo = hb_buffer_get_glyph_infos(shaped, &n);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(shaped, &n);
    const float unit = face.scale / 64;
    for (unsigned i = 0; i < n; ++i) {
      placed.push_back({r.face, glyphInfo[i].codepoint, pen + position[i].x_offset * unit, -position[i].y_offset * unit});
      pen += position[i].x_advance * unit;
    }
  }
  return pen;
}
