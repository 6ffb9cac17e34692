// Any sequence of shape-builder, style and primitive operations, drawn into a real GL context
// when a display is at hand (DISPLAY set; start Xvfb), otherwise through GL calls that do nothing.
#include <GL/freeglut.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "graphics/primitives.h"
#include "graphics/shapes.h"
#include "graphics/style.h"
#include "graphics/transform.h"
#include "glWindow.h"
#include "utils/log.h"

namespace {
// The sixth entry, 0, is none of the GLU winding rules, so ofSetPolyMode is also handed a value
// outside them; the index drawn for it runs 0 to 5, so each of the six entries can be picked.
const int rules[] = {GLU_TESS_WINDING_ODD,      GLU_TESS_WINDING_NONZERO, GLU_TESS_WINDING_POSITIVE,
                     GLU_TESS_WINDING_NEGATIVE, GLU_TESS_WINDING_ABS_GEQ_TWO, 0};

// Mostly on-screen coordinates, now and then anything at all (huge, infinite, not a number).
float coordinate(FuzzedDataProvider& in) {
  // Values 3 to 7 all fall to the default, so five draws in eight land within 50 pixels around the
  // 400 x 400 window; the other three give any float, NaN, or an infinity of either sign.
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return in.ConsumeFloatingPoint<float>();
    case 1:
      return std::numeric_limits<float>::quiet_NaN();
    case 2:
      return in.ConsumeBool() ? std::numeric_limits<float>::infinity()
                              : -std::numeric_limits<float>::infinity();
    default:
      return in.ConsumeFloatingPointInRange<float>(-50.0f, 450.0f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  openFuzzWindow(argc, argv);
  ofSetupDrawingDefaults();
  ofSetLogThreshold(OF_FATAL_ERROR + 1);  // tessellator errors are expected here
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Counts of style and transform saves made by this input, kept so the end can undo exactly that
  // many and leave both stacks as they were.
  int saved = 0, transforms = 0;
  // At most 64 operations per input; the byte check ends early because an exhausted provider
  // returns each range's minimum, which here would repeat ofShapeBegin.
  for (int op = 0; op < 64 && in.remaining_bytes() > 0; ++op) {
    switch (in.ConsumeIntegralInRange<int>(0, 21)) {
      case 0: ofShapeBegin(); break;
      case 1: ofShapeVertex(coordinate(in), coordinate(in)); break;
      case 2: ofShapeCurveVertex(coordinate(in), coordinate(in)); break;
      case 3: {
        const float x1 = coordinate(in), y1 = coordinate(in), x2 = coordinate(in), y2 = coordinate(in);
        ofShapeBezierVertex(x1, y1, x2, y2, coordinate(in), coordinate(in));
        break;
      }
      case 4: ofShapeNextContour(in.ConsumeBool()); break;
      case 5: ofShapeEnd(in.ConsumeBool()); break;
      case 6:
      case 7: {
        float p[8];
        for (float& v : p) v = coordinate(in);
        // Cases 6 and 7 share this body and the curve kind follows the parity of the operation
        // index, not the case, so the same bytes give a Bezier at an odd step and a curve at an
        // even one.
        if (op % 2) ofPaintBezier(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        else ofPaintCurve(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        break;
      }
      case 8: ofSetPolyMode(rules[in.ConsumeIntegralInRange<int>(0, 5)]); break;
      case 9: in.ConsumeBool() ? ofEnableFill() : ofDisableFill(); break;
      case 10: in.ConsumeBool() ? ofEnableLineSmoothing() : ofDisableLineSmoothing(); break;
      // Both segment ranges reach below zero, so zero and negative segment counts are tried too.
      case 11: ofSetCurveSegments(in.ConsumeIntegralInRange<int>(-3, 60)); break;
      case 12: ofSetCircleSegments(in.ConsumeIntegralInRange<int>(-3, 400)); break;
      case 13: ofPaintCircle(coordinate(in), coordinate(in), coordinate(in)); break;
      case 14: ofPaintEllipse(coordinate(in), coordinate(in), coordinate(in), coordinate(in)); break;
      case 15: ofPaintRect(coordinate(in), coordinate(in), coordinate(in), coordinate(in)); break;
      case 16: {
        const float x1 = coordinate(in), y1 = coordinate(in), x2 = coordinate(in), y2 = coordinate(in);
        ofPaintTriangle(x1, y1, x2, y2, coordinate(in), coordinate(in));
        break;
      }
      case 17: ofPaintLine(coordinate(in), coordinate(in), coordinate(in), coordinate(in)); break;
      case 18:
        // Each channel is any int, not only 0 to 255.
        ofSetDrawColor(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(),
                       in.ConsumeIntegral<int>());
        break;
      case 19:
        in.ConsumeBool() ? ofEnableBlending() : ofDisableBlending();
        ofSetStrokeWidth(coordinate(in));
        ofSetRectAnchor(in.ConsumeIntegralInRange<int>(-1, 2));
        break;
      case 20:
        // Saves stop at 16; past that, or when the bool is false, a restore is made even with
        // nothing saved, and the count stays at zero rather than going negative.
        if (in.ConsumeBool() && saved < 16) {
          ofSaveStyle();
          ++saved;
        } else {
          ofRestoreStyle();
          saved -= saved > 0;
        }
        break;
      case 21:
        // Unlike styles, a transform is restored only when this input saved one, so the transform
        // stack is never popped below where the input began; at 16 saves a true bool falls through
        // to a restore.
        if (in.ConsumeBool() && transforms < 16) {
          ofSaveTransform();
          ++transforms;
          ofRotateAbout(coordinate(in));
          ofMoveOrigin(coordinate(in), coordinate(in), 0);
        } else if (transforms > 0) {
          ofRestoreTransform();
          --transforms;
        }
        break;
    }
  }
  // Leave nothing behind for the next input: no shape in progress, the defaults back.
  ofShapeEnd(false);
  while (transforms-- > 0) ofRestoreTransform();
  while (saved-- > 0) ofRestoreStyle();
  // Restoring the saved styles is not enough on its own: changes made outside any save, such as
  // fill or colour at depth zero, are reset here.
  ofSetupDrawingDefaults();
  // Waits until every queued GL command has run, so driver work started by this input ends within
  // this input's run.
  glFinish();
  return 0;
}
