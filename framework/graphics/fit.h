#pragma once
// Drawing a scene of fixed size into a view of any size: scaled uniformly to fit, centred, with
// the rest of the view left as cleared (bars in the background colour).

// Where the scene lands in the view, in view pixels from the view's top-left corner.
struct ofFitRect {
  int x = 0, y = 0;           // top-left corner of the scene in the view
  int width = 0, height = 0;  // the scene's size in the view
  float scale = 1;            // view pixels per scene pixel
};

// The largest rectangle of the scene's proportions that fits the view, centred.
ofFitRect ofFitScene(int sceneWidth, int sceneHeight, int viewWidth, int viewHeight);
// Makes scene pixels the drawing coordinates inside the fitted rectangle of a view of the given
// size (the window's, or an offscreen target's): viewport and pixel projection. With a view of
// the scene's size this is exactly the screen projection.
ofFitRect ofApplySceneProjection(int sceneWidth, int sceneHeight, int viewWidth, int viewHeight);
// A view position (a pointer's, say) in scene pixels.
float ofViewToSceneX(const ofFitRect& fit, float x);
float ofViewToSceneY(const ofFitRect& fit, float y);
