#pragma once
// The picture drawn by a fragment shader of the user's (--shader FILE) over the whole view,
// instead of the strands. Two kinds run unchanged:
// - a file that defines mainImage(out vec4, in vec2) gets the Shadertoy inputs (iResolution,
//   iTime, iTimeDelta, iFrame, iFrameRate, iMouse, iDate, iSampleRate, iChannelTime,
//   iChannelResolution, iChannel0 the music's analyser picture) and lumetra's own (iBeatPhase,
//   iTempo, iKick, iBands), declared for it;
// - any other file has its own main and declares what it reads of the live-coding inputs
//   (fGlobalTime, fFrameTime, v2Resolution, texFFT, texFFTSmoothed, texFFTIntegrated,
//   texPreviousFrame) and of lumetra's, under the same names.
// Times are heard seconds; a render's frame k is at k / fps. Live, the file is read again when
// it changes; one that does not compile leaves the last that did on screen, and its problem is
// shown at the top of the picture (and logged) until a version compiles.
#include <memory>
#include <string>

#include "options.h"

struct lumetraShaderSceneState;

class lumetraShaderScene {
 public:
  lumetraShaderScene();
  ~lumetraShaderScene();
  // Compiles the file named as the user named it, in the current context; false when it cannot
  // be read or compiled, and problem() says why.
  bool load(const std::string& named);
  // The first problem of the latest compilation, "FILE:LINE: message" as named; "" when none.
  const std::string& problem() const;
  // Live: at most every 100 ms, compiles the file again if it changed.
  void watch();
  // Draws the shader over a view of width x height pixels (the view's pixels as the drawing
  // coordinates), then a problem, if any, over it. fps: a render's frame rate; 0 live.
  void draw(int width, int height, int fps);
  // The pointer, in view pixels (y down), for iMouse.
  void pointerDown(int x, int y);
  void pointerDrag(int x, int y);
  void pointerUp();

 private:
  std::unique_ptr<lumetraShaderSceneState> state;
};

// Before any window: the shader file can be read and, where an OpenGL context can be made,
// compiles. LUMETRA_RUN, or 2 after one line on standard error naming the file (and line).
int lumetraCheckShader(const lumetraOptions& options);
