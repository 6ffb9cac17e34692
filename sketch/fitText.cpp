/*
 * Fits text to a width with two views of one font: ofFont (measure) gives widths, and HarfBuzz,
 * opened from the same pattern through fontconfig, gives the cluster boundaries. cuts lists the
 * allowed cut offsets, and fitting binary-searches them with measured widths. shorten and wrap are
 * built on fitting. When no HarfBuzz font was made, cuts falls back to UTF-8 character boundaries.
 */
#include "fitText.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <unistd.h>

#include <algorithm>

struct lumetraFitState {
  hb_font_t* font = nullptr;
  // One buffer per loaded font, cleared and reused by every cuts call.
  hb_buffer_t* buffer = hb_buffer_create();
  ~lumetraFitState() {
    hb_buffer_destroy(buffer);
    if (font) hb_font_destroy(font);
  }
};

namespace {
const std::string ellipsis = "\u2026";

// The font file fontconfig chooses for the pattern (a font file's path is itself), for HarfBuzz.
hb_font_t* openShaping(const std::string& pattern) {
  std::string file = pattern;
  int index = 0;
  // A readable file is used as is at face 0; anything else is matched through fontconfig.
  if (access(pattern.c_str(), R_OK) != 0) {
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!wanted) return nullptr;
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    if (!match) return nullptr;
    FcChar8* path = nullptr;
    file = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch ? reinterpret_cast<const char*>(path) : "";
    // FC_INDEX selects the face inside a font collection file.
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternDestroy(match);
  }
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
  hb_font_t* font = hb_font_create(face);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return font;
}

// Common, inherited and unknown characters (spaces, punctuation, combining marks) start no run;
// they join the run around them.
bool ownScript(hb_script_t s) { return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN; }

void trimSpaces(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}
}  // namespace

bool lumetraFittedFont::load(const std::string& pattern, float pixelSize) {
  if (!measure.load(pattern, pixelSize)) return false;
  shaping = std::make_shared<lumetraFitState>();
  shaping->font = openShaping(pattern);
  return true;
}

std::vector<size_t> lumetraFittedFont::cuts(const std::string& text) const {
  // The text's length is always a cut, so an empty text gives {0}.
  std::vector<size_t> at{text.size()};
  if (!shaping || !shaping->font) {
    // Without shaping, at least never inside a character's bytes.
    for (size_t i = 0; i < text.size(); ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) at.push_back(i);
    std::sort(at.begin(), at.end());
    return at;
  }
  hb_buffer_t* buffer = shaping->buffer;
  const int length = static_cast<int>(text.size());
  // Runs of one script each, shaped as such, so that a script's own joins and ligatures form
  // (Arabic after a Latin name, say); clusters are byte offsets into the whole text.
  hb_buffer_clear_contents(buffer);
  // This pass is unshaped and only reads codepoints. hb_buffer_add_utf8 sets each cluster to the
  // character's byte offset.
  hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
  unsigned count = 0;
  const hb_glyph_info_t* chars = hb_buffer_get_glyph_infos(buffer, &count);
  std::vector<std::pair<unsigned, unsigned>> runs;  // byte ranges
  hb_script_t current = HB_SCRIPT_COMMON;
  unsigned runStart = 0;
  // For "Abc سلام", Latin at 0 pushes nothing because current was Common, and the space is
  // skipped. Arabic at byte 4 closes (0,4), and the end adds (4,length). Leading neutral
  // characters fall into the first run.
  for (unsigned i = 0; i < count; ++i) {
    const hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), chars[i].codepoint);
    if (!ownScript(script) || script == current) continue;
    if (ownScript(current)) {
      runs.emplace_back(runStart, chars[i].cluster);
      runStart = chars[i].cluster;
    }
    current = script;
  }
  runs.emplace_back(runStart, static_cast<unsigned>(length));
  for (const auto& run : runs) {
    hb_buffer_clear_contents(buffer);
    // The whole text is passed as context while only the run is shaped, so clusters stay offsets
    // into the whole text.
    hb_buffer_add_utf8(buffer, text.data(), length, run.first, static_cast<int>(run.second - run.first));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(shaping->font, buffer, nullptr, 0);
    const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer, &count);
    for (unsigned i = 0; i < count; ++i) at.push_back(glyphs[i].cluster);
  }
  std::sort(at.begin(), at.end());
  // A cluster of several glyphs would otherwise appear once per glyph.
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

size_t lumetraFittedFont::fitting(const std::string& text, const std::vector<size_t>& cuts, size_t from, float width,
                                  const std::string& tail) const {
  // The first cut after from, then the last one that still fits (widths grow with the text).
  auto low = std::upper_bound(cuts.begin(), cuts.end(), from);
  if (low == cuts.end()) return text.size();
  auto high = cuts.end();
  const auto fits = [&](size_t end) { return measure.width(text.substr(from, end - from) + tail) <= width; };
  size_t best = *low;
  ++low;
  while (low < high) {
    const auto middle = low + (high - low) / 2;
    if (fits(*middle)) {
      best = *middle;
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return best;
}

std::string lumetraFittedFont::shorten(const std::string& text, float width) const {
  if (measure.width(text) <= width) return text;
  std::string start = text.substr(0, fitting(text, cuts(text), 0, width, ellipsis));
  // Trailing spaces go before the ellipsis: "Hello world" cut after "Hello " gives "Hello…".
  trimSpaces(start);
  return start + ellipsis;
}

std::vector<std::string> lumetraFittedFont::wrap(const std::string& text, float width, int maxLines) const {
  std::vector<std::string> lines;
  const std::vector<size_t> at = cuts(text);
  size_t from = 0;
  while (from < text.size() && static_cast<int>(lines.size()) < maxLines) {
    const std::string rest = text.substr(from);
    // On the last allowed line, or when the rest fits, shorten returns the rest whole or with "…".
    if (static_cast<int>(lines.size()) == maxLines - 1 || measure.width(rest) <= width) {
      lines.push_back(shorten(rest, width));
      break;
    }
    size_t end = fitting(text, at, from, width, "");
    // A cut inside a word moves back to just after the last space beyond from. For "one two three"
    // cut at 10, the space at 7 gives end 8. A single word longer than the line keeps its cluster
    // cut.
    if (end < text.size() && text[end] != ' ') {
      const size_t space = text.rfind(' ', end - 1);
      if (space != std::string::npos && space > from) end = space + 1;
    }
    lines.push_back(text.substr(from, end - from));
    trimSpaces(lines.back());
    // Spaces before the next line are skipped; when only spaces remain, wrapping ends.
    from = text.find_first_not_of(' ', end);
    if (from == std::string::npos) break;
  }
  return lines;
}
