// Finding and opening the font files of a font.
#include "graphics/fontFaces.h"

#include <hb-ft.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {
// FreeType is initialised once, on first use. If that fails the result is null, and openFace then
// opens nothing.
FT_Library freetype() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return library;
}

bool fontconfigReady() {
  static const bool ready = FcInit() == FcTrue;
  return ready;
}

// For a face with bitmap strikes only: the smallest strike at least pixelSize tall (scaled
// down, which keeps detail), else the largest.
bool selectStrike(FT_Face face, float pixelSize) {
  // Strike sizes are 26.6 fixed point. Example with strikes 20, 64 and 136 and pixelSize 100: 20
  // is kept first, then 64 (larger while still below 100), then 136 (the first at least 100).
  int best = -1;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const float size = face->available_sizes[i].y_ppem / 64.0f;
    if (best < 0) {
      best = i;
      continue;
    }
    const float bestSize = face->available_sizes[best].y_ppem / 64.0f;
    if ((bestSize < pixelSize && size > bestSize) || (size >= pixelSize && size < bestSize)) best = i;
  }
  return best >= 0 && FT_Select_Size(face, best) == 0;
}
}  // namespace

Face::~Face() {
  if (hb) hb_font_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

std::unique_ptr<Face> openFace(const std::string& file, int index, float pixelSize) {
  FT_Library library = freetype();
  auto face = std::make_unique<Face>();
  // ft is reset to null so that ~Face does not hand FT_Done_Face a face that never opened.
  if (!library || FT_New_Face(library, file.c_str(), index, &face->ft) != 0) {
    face->ft = nullptr;
    return nullptr;
  }
  if (FT_IS_SCALABLE(face->ft)) {
    // At 72 dpi a point is a pixel, so 16 px becomes 1024 in 26.6. Returning null destroys face,
    // which frees ft.
    if (FT_Set_Char_Size(face->ft, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72) != 0)
      return nullptr;
  } else {
    if (!selectStrike(face->ft, pixelSize) || face->ft->size->metrics.y_ppem == 0) return nullptr;
    // For example, asking 16 px of a 136-pixel strike gives a scale of 16/136.
    face->scale = pixelSize / face->ft->size->metrics.y_ppem;
  }
  // The HarfBuzz font takes its own reference to the same FT_Face, and ~Face releases both.
  face->hb = hb_ft_font_create_referenced(face->ft);
  face->file = file;
  return face;
}

bool looksLikePath(const std::string& s) {
  std::error_code error;
  // The error_code form keeps failures such as an unreadable folder from throwing.
  if (std::filesystem::is_regular_file(s, error)) return true;
  // A slash alone makes it a path even when nothing is there, so load reports a missing file
  // instead of matching a family.
  if (s.find('/') != std::string::npos) return true;
  std::string extension = std::filesystem::path(s).extension().string();
  // The extension is lowercased first, so "Font.TTF" counts.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* known : {".ttf", ".otf", ".ttc", ".otc", ".pfb", ".pfa", ".woff", ".woff2", ".pcf"})
    if (extension == known) return true;
  return false;
}

bool matchPattern(const std::string& name, FontMatch& chosen) {
  if (!fontconfigReady()) return false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (!pattern) return false;
  FcChar8* family = nullptr;
  std::vector<std::string> asked;  // "Foo,Bar" asks for either
  // The requested families are read before substitution changes the pattern.
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    asked.emplace_back(reinterpret_cast<const char*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  // A generic name ("monospace", "emoji") is an alias: fontconfig puts the families it stands
  // for before it. A family that is still first and that the match lacks was not found.
  auto same = [](const FcChar8* a, const std::string& b) {
    return FcStrCmpIgnoreCase(a, reinterpret_cast<const FcChar8*>(b.c_str())) == 0;
  };
  // Substitution puts the families an alias stands for before the asked name, so a different first
  // family marks an alias.
  const bool alias = !asked.empty() && FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch &&
                     !same(family, asked[0]);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* path = nullptr;
  const bool found = match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
  if (found) {
    chosen.file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &chosen.index) != FcResultMatch) chosen.index = 0;
    // No warning is needed when no family was asked for or the name was an alias; otherwise any
    // family of the match must equal any asked one, ignoring case.
    bool hasFamily = asked.empty() || alias;
    for (int i = 0; !hasFamily && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
      hasFamily = std::any_of(asked.begin(), asked.end(), [&](const std::string& a) { return same(family, a); });
    chosen.asked = hasFamily ? "" : asked[0];
  }
  // path and family point into match, so they are copied into strings before it is destroyed.
  if (match) FcPatternDestroy(match);
  return found;
}

FaceSet::~FaceSet() {
  if (fallbackList) FcFontSetDestroy(fallbackList);
}

int FaceSet::faceFor(hb_codepoint_t c) {
  // The font itself is checked first and never cached in faceOf.
  if (has(0, c)) return 0;
  const auto known = faceOf.find(c);
  // Misses are cached as 0 too, so fontconfig is searched only once per codepoint.
  if (known != faceOf.end()) return known->second;
  int chosen = 0;
  // Fallbacks already opened are tried in order before a new one is opened.
  for (size_t i = 1; i < faces.size() && !chosen; ++i)
    if (has(static_cast<int>(i), c)) chosen = static_cast<int>(i);
  if (!chosen) chosen = addFallback(c);
  faceOf[c] = chosen;
  return chosen;
}

// Opens the first font of fontconfig's fallback list for this font that has c; 0 when none has it.
int FaceSet::addFallback(hb_codepoint_t c) {
  // At 16 faces no more fallbacks open, and the font's missing-glyph box is drawn.
  if (static_cast<int>(faces.size()) >= maxFaces || !fontconfigReady()) return 0;
  // The list is made only once, even when FcFontSort fails, so that failure is not retried.
  if (!fallbackListMade) {
    fallbackListMade = true;
    FcPattern* pattern = FcPatternCreate();
    // Sorting against font 0's family ranks fonts like it first. FcFontSort's trim drops fonts
    // that would add no coverage.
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
    // A file already open (the font or an earlier fallback) has already been found to lack c.
    if (std::any_of(faces.begin(), faces.end(), [&](const std::unique_ptr<Face>& f) { return f->file == file; }))
      continue;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    std::unique_ptr<Face> face = openFace(file, index, pixelSize);
    // Skips files FreeType cannot open at this size, and fonts whose character map lacks c despite
    // fontconfig's charset.
    if (!face || !FT_Get_Char_Index(face->ft, c)) continue;
    faces.push_back(std::move(face));
    return static_cast<int>(faces.size()) - 1;
  }
  return 0;
}
