/*
 * Fits a fixed-size scene into a view using the smaller of the two axis ratios, centres it, and
 * maps view positions back to scene pixels.
 */
#include "graphics/fit.h"

#include <GL/gl.h>

#include <cmath>

#include "graphics/transform.h"

ofFitRect ofFitScene(int sceneWidth, int sceneHeight, int viewWidth, int viewHeight) {
  ofFitRect fit;
  if (sceneWidth <= 0 || sceneHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return fit;
  const double across = static_cast<double>(viewWidth) / sceneWidth;
  const double down = static_cast<double>(viewHeight) / sceneHeight;
  // With a 640 x 480 scene in a 1920 x 1080 view, across is 3 and down is 2.25, so a scale of 2.25
  // gives 1440 x 1080 at x 240, y 0.
  const double scale = across < down ? across : down;
  fit.width = across < down ? viewWidth : static_cast<int>(std::lround(sceneWidth * scale));
  fit.height = across < down ? static_cast<int>(std::lround(sceneHeight * scale)) : viewHeight;
  fit.x = (viewWidth - fit.width) / 2;
  fit.y = (viewHeight - fit.height) / 2;
  fit.scale = static_cast<float>(scale);
  return fit;
}

ofFitRect ofApplySceneProjection(int sceneWidth, int sceneHeight, int viewWidth, int viewHeight) {
  const ofFitRect fit = ofFitScene(sceneWidth, sceneHeight, viewWidth, viewHeight);
  // GL counts viewport rows from the bottom.
  glViewport(fit.x, viewHeight - fit.y - fit.height, fit.width, fit.height);
  ofApplyPixelProjection(sceneWidth, sceneHeight);
  return fit;
}

// Continuing that example, view x 1200 becomes scene x (1200 - 240) / 2.25 = 426.7.
float ofViewToSceneX(const ofFitRect& fit, float x) { return (x - fit.x) / fit.scale; }

float ofViewToSceneY(const ofFitRect& fit, float y) { return (y - fit.y) / fit.scale; }
