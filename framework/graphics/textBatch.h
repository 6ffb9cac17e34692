#pragma once
// Many texts drawn together: for a sketch that animates letters or words one by one. Each
// ofFont::draw sets up the text drawing state and restores it, and on a software renderer that
// switch costs far more than the glyphs; a batch sets it up once for all it holds.
//
// add() takes a text as ofFont::draw would draw it at that moment (the current colour and
// transform, the whole-pixel origin, the alignment); draw() draws everything added, in the order
// added, under the projection current then, and empties the batch. What is drawn between add()
// and draw() lies under the batch's texts. A batch may hold texts of several fonts; it keeps
// them loaded until it is drawn or cleared. Runs on the thread that owns the GL context, as
// every drawing call.
#include <memory>
#include <string>

#include "graphics/font.h"

struct ofTextBatchState;

class ofTextBatch {
 public:
  ofTextBatch();
  ~ofTextBatch();
  ofTextBatch(ofTextBatch&&) noexcept;
  ofTextBatch& operator=(ofTextBatch&&) noexcept;
  // Adds the text as font.draw(utf8, x, y, align) would draw it now; nothing when the font is
  // not loaded.
  void add(const ofFont& font, const std::string& utf8, float x, float y, ofTextAlign align = OF_ALIGN_LEFT);
  // Draws what was added, in the order added, and empties the batch.
  void draw();
  // Empties the batch without drawing.
  void clear();
  // Whether nothing waits to be drawn.
  bool empty() const;

 private:
  std::unique_ptr<ofTextBatchState> state;
};
