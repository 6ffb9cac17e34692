#pragma once
// The font files behind an ofFont: found with fontconfig, opened with FreeType and HarfBuzz at
// the font's pixel size, and the fallback fonts opened as characters need them. Private to the
// text code (font.cpp and the files it is split into).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One font file at the font's size, for FreeType and HarfBuzz alike.
struct Face {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  std::string file;
  // Pixels per unit of FreeType's and HarfBuzz's sizes: 1 for outlines, below 1 for a bitmap
  // strike (colour emoji) larger than the size asked for, whose bitmaps are scaled down.
  float scale = 1;
  ~Face();
  float ascent() const { return ft->size->metrics.ascender / 64.0f * scale; }
  float descent() const { return -ft->size->metrics.descender / 64.0f * scale; }
  float lineHeight() const { return ft->size->metrics.height / 64.0f * scale; }
};

// Opens face index of file at pixelSize; null when FreeType cannot read it.
std::unique_ptr<Face> openFace(const std::string& file, int index, float pixelSize);

// A file name rather than a fontconfig pattern: it exists, has a folder or a font's extension.
bool looksLikePath(const std::string& s);

// What fontconfig chose for a pattern.
struct FontMatch {
  std::string file;
  int index = 0;
  std::string asked;  // the (first) family the pattern names, when the match is of none it names
};

// The file and face index fontconfig chooses for a pattern; false when it chooses none.
bool matchPattern(const std::string& pattern, FontMatch& match);

// The font and the fallbacks it has opened, by index (0 is the font itself).
struct FaceSet {
  static constexpr int maxFaces = 16;
  std::vector<std::unique_ptr<Face>> faces;
  float pixelSize = 0;
  FcFontSet* fallbackList = nullptr;  // fonts in fontconfig's order of preference, made on first miss
  bool fallbackListMade = false;
  std::unordered_map<hb_codepoint_t, int> faceOf;  // face of each codepoint the font lacks

  FaceSet() = default;
  FaceSet(const FaceSet&) = delete;
  FaceSet& operator=(const FaceSet&) = delete;
  ~FaceSet();
  // The face that draws c: the font when it has c, else a fallback (opened on first need) that
  // has it, else the font, whose missing-glyph box is then drawn.
  int faceFor(hb_codepoint_t c);
  bool has(int face, hb_codepoint_t c) const { return FT_Get_Char_Index(faces[face]->ft, c) != 0; }

 private:
  int addFallback(hb_codepoint_t c);
};
