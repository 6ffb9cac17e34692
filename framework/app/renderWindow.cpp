#define GL_GLEXT_PROTOTYPES 1
#include "app/renderWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <errno.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "app/offscreenContext.h"
#include "graphics/style.h"
#include "graphics/transform.h"
#include "sound/output.h"
#include "utils/appName.h"
#include "utils/clock.h"
#include "utils/clockText.h"
#include "utils/log.h"
#include "utils/progress.h"
#include "video/encoder.h"

// Threads: everything here runs on the thread that launches the application (slots, events,
// drawing, sound steps) except the signal handler, which only stores the signal's number. The
// encoder's own thread is behind video/encoder.h. The finish runs once: at the end of the
// render, or from the process-exit path when the application calls exit (before the runner's
// exit hook, so the engine and the GL context are still there).

namespace {
constexpr int READBACKS = 3;  // pixel buffers in flight between drawing and the encoder

struct {
  ofRenderSettings settings;
  ofVideoEncoder* encoder = nullptr;
  GLuint framebuffer = 0, colour = 0, depth = 0;
  GLuint readback[READBACKS] = {};
  long framesDrawn = 0;
  long framesHanded = 0;       // pictures passed to the encoder
  long frameLimit = 0;         // from the duration; 0 for none
  uint64_t soundFrames = 0;    // mixed so far
  std::vector<float> mix;      // one frame's sound
  uint32_t virtualMillis = 0;
  bool autoProjection = true;
  bool soundPlayed = false;
  bool finished = false;
  bool stepFailureLogged = false;
  bool looping = false;        // the render loop has started
  std::string contextProblem;  // why no OpenGL context could be made; empty when one was
  volatile sig_atomic_t stopSignal = 0;
} RENDER;

const char* programName() { return ofGetAppName().c_str(); }

uint32_t virtualClock() { return RENDER.virtualMillis; }

void onStopSignal(int signal) { RENDER.stopSignal = signal; }

double renderedSeconds() { return static_cast<double>(RENDER.framesDrawn) / RENDER.settings.video.fps; }

void handOver(long frame) {
  const int w = RENDER.settings.video.width, h = RENDER.settings.video.height;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, RENDER.readback[frame % READBACKS]);
  const void* pixels = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
  uint8_t* into = ofVideoNextPicture(RENDER.encoder);
  if (pixels && into) {
    std::memcpy(into, pixels, static_cast<size_t>(w) * h * 4);
    ofVideoQueuePicture(RENDER.encoder);
  }
  if (pixels) glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  RENDER.framesHanded = frame + 1;
}

// One display step into the framebuffer, read back into a pixel buffer; the picture read
// READBACKS - 1 frames ago is done by now and goes to the encoder.
void drawFrame() {
  const int w = RENDER.settings.video.width, h = RENDER.settings.video.height;
  glBindFramebuffer(GL_FRAMEBUFFER, RENDER.framebuffer);
  glViewport(0, 0, w, h);
  if (ofGetAutoClear() || RENDER.framesDrawn <= 2) ofFrameClear();
  ofFrameDraw(RENDER.autoProjection);

  const long frame = RENDER.framesDrawn;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, RENDER.framebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, RENDER.readback[frame % READBACKS]);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  RENDER.framesDrawn++;
  if (RENDER.encoder && frame - (READBACKS - 1) >= 0) handOver(frame - (READBACKS - 1));
}

// Mixes the sound of the frame just drawn: up to (frames drawn) / fps seconds, exactly.
void stepSound() {
  const uint64_t target = static_cast<uint64_t>(RENDER.framesDrawn) * OF_SOUND_OUTPUT_RATE / RENDER.settings.video.fps;
  const int frames = static_cast<int>(target - RENDER.soundFrames);
  std::fill(RENDER.mix.begin(), RENDER.mix.begin() + frames * 2, 0.0f);
  if (!ofSoundStep(RENDER.mix.data(), frames) && !RENDER.stepFailureLogged) {
    RENDER.stepFailureLogged = true;
    ofLogMessage(OF_ERROR, "render: the sound engine was started before render mode; the video is silent");
  }
  RENDER.soundFrames = target;
  if (RENDER.encoder) ofVideoQueueSound(RENDER.encoder, RENDER.mix.data(), frames);
  RENDER.virtualMillis = static_cast<uint32_t>(std::llround(renderedSeconds() * 1000.0));
}

// Whether a sound has played and none plays any more.
bool soundOver() {
  const bool playing = ofSoundIsAnythingPlaying();
  if (playing) RENDER.soundPlayed = true;
  return RENDER.soundPlayed && !playing;
}

// Finishes the file and reports; returns the exit status of the render.
int finish() {
  if (RENDER.finished || !RENDER.looping) return 0;
  RENDER.finished = true;
  std::string error;
  if (RENDER.encoder) {
    for (long frame = RENDER.framesHanded; frame < RENDER.framesDrawn; ++frame) handOver(frame);
    error = ofVideoClose(RENDER.encoder);
    RENDER.encoder = nullptr;
  }
  ofProgressEnd();
  const double wall = ofProgressElapsed();
  const double seconds = renderedSeconds();
  const char* verb = RENDER.settings.encode ? "wrote" : "drew (not written)";
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", programName(), error.c_str());
    return 1;
  }
  const char* frames = RENDER.framesDrawn == 1 ? "frame" : "frames";
  if (RENDER.stopSignal) {
    std::fprintf(stderr, "%s: interrupted: %s holds the first %s (%ld %s)\n", programName(),
                 RENDER.settings.video.path.c_str(), ofClockText(seconds, true).c_str(), RENDER.framesDrawn, frames);
    return 128 + RENDER.stopSignal;
  }
  std::fprintf(stderr, "%s: %s %s: %s (%ld %s) in %s, %.2fx real time\n", programName(), verb,
               RENDER.settings.video.path.c_str(), ofClockText(seconds, true).c_str(), RENDER.framesDrawn, frames,
               ofClockText(wall, true).c_str(), wall > 0 ? seconds / wall : 0.0);
  return 0;
}

void finishAtExit() { finish(); }

void makeFramebuffer() {
  const int w = RENDER.settings.video.width, h = RENDER.settings.video.height;
  glGenFramebuffers(1, &RENDER.framebuffer);
  glGenRenderbuffers(1, &RENDER.colour);
  glGenRenderbuffers(1, &RENDER.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, RENDER.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, RENDER.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, RENDER.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, RENDER.colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, RENDER.depth);
  glGenBuffers(READBACKS, RENDER.readback);
  for (GLuint buffer : RENDER.readback) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(w) * h * 4, nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

}  // namespace

std::string ofRenderCheck(const ofRenderSettings& s) {
  if (s.durationSeconds < 0) return "duration must not be negative";
  const std::string problem = ofVideoCheck(s.video, s.overwrite);
  return problem.empty() ? ofOpenOffscreenContext() : problem;
}

ofAppRenderWindow::ofAppRenderWindow(const ofRenderSettings& s) : settings(s) {}

ofAppRenderWindow::~ofAppRenderWindow() = default;

void ofAppRenderWindow::openWindow(int, int, int) {
  RENDER.settings = settings;
  // The engine started from here on mixes only when a frame asks it to.
  ofSoundSetRenderMode(true);
  RENDER.contextProblem = ofOpenOffscreenContext();
  if (!RENDER.contextProblem.empty()) return;
  ofSetupDrawingDefaults();
  makeFramebuffer();
  ofSetViewSize(settings.video.width, settings.video.height);
}

void ofAppRenderWindow::installCallbacks() {
  // No input reaches a render; the time base that ofLaunchApp restarts next is the virtual one.
  ofSetMillisSource(virtualClock);
  RENDER.virtualMillis = 0;
}

void ofAppRenderWindow::runLoop(ofBaseApp* app) {
  if (!RENDER.contextProblem.empty()) {
    std::fprintf(stderr, "%s: %s\n", programName(), RENDER.contextProblem.c_str());
    std::exit(2);
  }
  ofFrameSetApp(app);
  const ofRenderSettings& s = RENDER.settings;
  const int fps = s.video.fps;
  std::string error;
  if (s.encode) RENDER.encoder = ofVideoOpen(s.video, &error);
  if (s.encode && !RENDER.encoder) {
    std::fprintf(stderr, "%s: %s\n", programName(), error.c_str());
    std::exit(1);
  }
  RENDER.mix.assign(static_cast<size_t>(OF_SOUND_OUTPUT_RATE / fps + 2) * 2, 0.0f);
  RENDER.frameLimit = s.durationSeconds > 0 ? static_cast<long>(std::ceil(s.durationSeconds * fps - 1e-9)) : 0;
  // Registered after the runner's exit hook, so it runs first: an exit from the application
  // still finishes the file while the engine and the GL context exist.
  std::atexit(finishAtExit);
  struct sigaction stop = {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  RENDER.looping = true;
  ofProgressStart(programName(), s.durationSeconds > 0 && (s.expectedSeconds <= 0 || s.durationSeconds < s.expectedSeconds)
                                     ? s.durationSeconds
                                     : s.expectedSeconds);
  ofFrameStart();
  // The picture's size reaches the application as a window's first size does.
  ofFrameResize(s.video.width, s.video.height);
  soundOver();
  for (;;) {
    drawFrame();
    stepSound();
    ofProgressUpdate(renderedSeconds(), RENDER.framesDrawn);
    if (RENDER.stopSignal || (RENDER.encoder && !ofVideoError(RENDER.encoder).empty())) break;
    if (RENDER.frameLimit > 0 && RENDER.framesDrawn >= RENDER.frameLimit) break;
    ofFrameUpdate();
    if (soundOver()) break;
  }
  std::exit(finish());
}

int ofAppRenderWindow::getFramesDrawn() { return static_cast<int>(RENDER.framesDrawn); }

float ofAppRenderWindow::getMeasuredFrameRate() { return static_cast<float>(RENDER.settings.video.fps); }

double ofAppRenderWindow::getLastFrameSeconds() {
  return RENDER.framesDrawn > 0 ? 1.0 / RENDER.settings.video.fps : 0.0;
}

ofPoint ofAppRenderWindow::getViewSize() {
  return ofPoint(static_cast<float>(RENDER.settings.video.width), static_cast<float>(RENDER.settings.video.height));
}

void ofAppRenderWindow::enableAutoProjection() { RENDER.autoProjection = true; }

void ofAppRenderWindow::disableAutoProjection() { RENDER.autoProjection = false; }
