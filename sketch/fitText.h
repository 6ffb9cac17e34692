#pragma once
// Text made to fit a width in a font: broken over lines and shortened with "…" only where a text
// may be cut, between the clusters that shaping with that font forms (a letter with its combining
// marks, a ligature such as Arabic lam-alef, an emoji sequence each stay whole).
#include <memory>
#include <string>
#include <vector>

#include "framework.h"

struct lumetraFitState;

class lumetraFittedFont {
 public:
  // Loads the font (a fontconfig pattern, as ofFont takes) at pixelSize; false when it does not load.
  bool load(const std::string& pattern, float pixelSize);
  // The font, for drawing and measuring.
  const ofFont& font() const { return measure; }
  // The text itself when it is at most width wide, else its longest start that is, "…" included.
  std::string shorten(const std::string& text, float width) const;
  // The text on at most maxLines lines of at most width each: broken after the last space that
  // fits (between clusters in a word longer than a line), the last line shortened.
  std::vector<std::string> wrap(const std::string& text, float width, int maxLines) const;

 private:
  // Byte offsets at which text may be cut, ascending, from 0 to its length.
  std::vector<size_t> cuts(const std::string& text) const;
  // The longest start of text that ends at one of cuts after from, is at most width wide with
  // tail appended, and is not empty; its end.
  size_t fitting(const std::string& text, const std::vector<size_t>& cuts, size_t from, float width,
                 const std::string& tail) const;

  ofFont measure;
  std::shared_ptr<lumetraFitState> shaping;  // the font file as HarfBuzz reads it
};
