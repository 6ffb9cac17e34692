#pragma once
// Laying out one line of text: HarfBuzz decodes the UTF-8, FriBidi resolves the directions
// (the Unicode bidirectional algorithm), the line is cut into runs of one level, one face and
// one script, each run is shaped with HarfBuzz and the runs are set in their visual order.
// Private to the text code.
#include <fribidi/fribidi.h>

#include <cstdint>
#include <vector>

#include "graphics/fontFaces.h"

// A glyph of a laid-out line, its origin relative to the line's start on the baseline.
struct Placed {
  int face;
  unsigned id;
  float x, y;
};

class LineShaper {
 public:
  LineShaper();
  ~LineShaper();
  LineShaper(const LineShaper&) = delete;
  LineShaper& operator=(const LineShaper&) = delete;
  // Shapes text[0, length) (no '\n'), appends its glyphs left to right to placed and returns
  // its advance width; the faces it uses are set as bits (1 << face) in facesUsed.
  float layOut(const char* text, int length, FaceSet& faces, std::vector<Placed>& placed, uint32_t& facesUsed);

 private:
  // Codepoints [start, start + length) of a line, shaped with one face in one script at one level.
  struct Run {
    int start, length, face;
    hb_script_t script;
    FriBidiLevel level;
  };
  hb_buffer_t* decoded;
  hb_buffer_t* shaped;
  std::vector<hb_codepoint_t> codepoints;
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiBracketType> brackets;
  std::vector<FriBidiLevel> levels;
  std::vector<FriBidiStrIndex> visual;  // logical index of each visual position
  std::vector<int> runOf;               // run of each logical index
  std::vector<Run> runs;
  std::vector<int> order;               // runs, left to right

  void resolveLevels();
  void cutRuns(FaceSet& faces);
};
