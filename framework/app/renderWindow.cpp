#define GL_GLEXT_PROTOTYPES 1
#include "app/renderWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "app/offscreenContext.h"
#include "app/teardown.h"
#include "graphics/style.h"
#include "sound/output.h"
#include "utils/appName.h"
#include "utils/clock.h"
#include "utils/clockText.h"
#include "utils/log.h"
#include "utils/progress.h"
#include "video/encoder.h"

// Threads: everything here runs on the thread that launches the application (slots, events,
// drawing, sound steps) except the signal handler, which only stores the signal's number. The
// encoder's own thread is behind video/encoder.h; it reads a mapped pixel buffer from
// ofVideoQueuePixels until ofVideoPixelsDone, and only then is the buffer unmapped. The finish runs once: at the end of the
// render, or as the first step of the teardown when the application calls exit (so the engine
// and the GL context are still there).

namespace {
// A picture is read back into a pixel buffer and goes to the encoder READ_AHEAD frames later,
// when reading it is done; the encoder converts it straight from the mapped buffer, which is
// unmapped before the buffer is read into again, READBACKS - READ_AHEAD frames after that.
constexpr int READBACKS = 4;
constexpr int READ_AHEAD = 2;
// A render in which nothing has played by then ends there: a sound that failed to load would
// otherwise leave it writing silence for ever.
constexpr double SILENT_SECONDS = 10;
}  // namespace

// What one render keeps; the window owns it, from construction to destruction.
struct ofRenderWindowState {
  ofRenderSettings settings;  // the only copy of the settings the window was made with
  ofVideoEncoder* encoder = nullptr;
  GLuint framebuffer = 0, colour = 0, depth = 0;
  GLuint readback[READBACKS] = {};
  const uint8_t* mapped[READBACKS] = {};  // buffers mapped for the encoder to convert from
  long framesHanded = 0;       // pictures passed to the encoder
  long frameLimit = 0;         // from the duration; 0 for none
  // The sound is mixed `ahead` frames of pictures ahead of the picture (OF_SOUND_RENDER_AHEAD at
  // least), so that the rhythm knows what is about to be heard; heard time trails the mix.
  long ahead = 0;
  long silentLimit = 0;        // from SILENT_SECONDS: the frames drawn while nothing has played
  uint64_t soundFrames = 0;    // mixed so far
  uint64_t soundHanded = 0;    // of which handed to the encoder: those heard
  std::vector<float> mix;      // mixed and not yet handed over
  std::vector<char> playingAt; // by picture, modulo its size: whether anything played once the mix reached it
  uint32_t virtualMillis = 0;
  bool soundPlayed = false;
  bool silent = false;         // the render ended with nothing played: the video has no sound
  bool finished = false;
  bool stepFailureLogged = false;
  bool looping = false;        // the render loop has started
  std::string contextProblem;  // why no OpenGL context could be made; empty when one was
};

namespace {
struct {
  // The render the virtual clock and the teardown's finish belong to: the window opened last.
  ofRenderWindowState* open = nullptr;
  volatile sig_atomic_t stopSignal = 0;
} RENDER;

const char* programName() { return ofGetAppName().c_str(); }

uint32_t virtualClock() { return RENDER.open ? RENDER.open->virtualMillis : 0; }

void onStopSignal(int signal) { RENDER.stopSignal = signal; }

// The frames that fill `seconds` of video.
long framesIn(double seconds, int fps) { return static_cast<long>(std::ceil(seconds * fps - 1e-9)); }

double renderedSeconds(const ofRenderWindowState& r) {
  return static_cast<double>(ofFramesShown()) / r.settings.video.fps;
}

void handOver(ofRenderWindowState& r, long frame) {
  const int k = static_cast<int>(frame % READBACKS);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, r.readback[k]);
  const void* pixels = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  if (pixels) {
    r.mapped[k] = static_cast<const uint8_t*>(pixels);
    ofVideoQueuePixels(r.encoder, r.mapped[k]);
  }
  r.framesHanded = frame + 1;
}

// Unmaps pixel buffer k once the encoder has converted what it holds.
void takeBack(ofRenderWindowState& r, int k) {
  if (!r.mapped[k]) return;
  ofVideoPixelsDone(r.encoder, r.mapped[k]);
  r.mapped[k] = nullptr;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, r.readback[k]);
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// One display step into the framebuffer, read back into a pixel buffer; the picture read
// READ_AHEAD frames ago is done by now and goes to the encoder.
void drawFrame(ofRenderWindowState& r) {
  const int w = r.settings.video.width, h = r.settings.video.height;
  glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
  ofFrameBegin();
  ofFrameDraw();

  const long frame = ofFramesShown();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.framebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  takeBack(r, static_cast<int>(frame % READBACKS));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, r.readback[frame % READBACKS]);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  ofFrameShown();
  if (r.encoder && frame - READ_AHEAD >= 0) handOver(r, frame - READ_AHEAD);
}

// The sound's frame at which picture `frame` is shown: frame / fps seconds, exactly.
uint64_t soundAt(const ofRenderWindowState& r, long frame) {
  return static_cast<uint64_t>(frame) * OF_SOUND_OUTPUT_RATE / r.settings.video.fps;
}

// Heard time moves on to the frame just drawn, the mix to `ahead` pictures past it; what is heard
// goes to the encoder.
void stepSound(ofRenderWindowState& r) {
  const long shown = ofFramesShown();
  const uint64_t heard = soundAt(r, shown), mixed = soundAt(r, shown + r.ahead);
  const int frames = static_cast<int>(mixed - r.soundFrames);
  const size_t pending = 2 * (r.soundFrames - r.soundHanded);
  float* into = r.mix.data() + pending;
  std::fill(into, into + frames * 2, 0.0f);
  if (!ofSoundStepAhead(into, frames, static_cast<int>(mixed - heard)) && !r.stepFailureLogged) {
    r.stepFailureLogged = true;
    ofLogMessage(OF_ERROR, "render: the sound engine was started before render mode; the video is silent");
  }
  r.soundFrames = mixed;
  r.playingAt[(shown + r.ahead) % r.playingAt.size()] = ofSoundIsAnythingPlaying();
  const int handed = static_cast<int>(heard - r.soundHanded);
  if (r.encoder) ofVideoQueueSound(r.encoder, r.mix.data(), handed);
  std::copy(r.mix.begin() + 2 * handed, r.mix.begin() + pending + 2 * frames, r.mix.begin());
  r.soundHanded = heard;
  r.virtualMillis = static_cast<uint32_t>(std::llround(renderedSeconds(r) * 1000.0));
}

// Whether a sound has played and none plays any more, neither as heard now nor as mixed.
bool soundOver(ofRenderWindowState& r) {
  const bool playing = ofSoundIsAnythingPlaying() || r.playingAt[ofFramesShown() % r.playingAt.size()];
  if (playing) r.soundPlayed = true;
  return r.soundPlayed && !playing;
}

// Finishes the file and reports; returns the exit status of the render.
int finish(ofRenderWindowState& r) {
  if (r.finished || !r.looping) return 0;
  r.finished = true;
  std::string error;
  const long framesDrawn = ofFramesShown();
  if (r.encoder) {
    for (long frame = r.framesHanded; frame < framesDrawn; ++frame) handOver(r, frame);
    for (int k = 0; k < READBACKS; ++k) takeBack(r, k);
    error = ofVideoClose(r.encoder);
    r.encoder = nullptr;
  }
  ofProgressEnd();
  const double wall = ofProgressElapsed();
  const double seconds = renderedSeconds(r);
  const char* verb = r.settings.encode ? "wrote" : "drew (not written)";
  const std::string& path = r.settings.finalPath.empty() ? r.settings.video.path : r.settings.finalPath;
  if (!r.settings.finalPath.empty() && r.settings.encode) {
    const bool whole = error.empty() && !RENDER.stopSignal && !r.silent;
    if (!whole || std::rename(r.settings.video.path.c_str(), path.c_str()) != 0) {
      if (whole) error = "cannot name the video " + path + ": " + std::strerror(errno);
      std::remove(r.settings.video.path.c_str());
    }
  }
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", programName(), error.c_str());
    return 1;
  }
  const char* frames = framesDrawn == 1 ? "frame" : "frames";
  if (RENDER.stopSignal && !r.settings.finalPath.empty()) {
    std::fprintf(stderr, "%s: interrupted: %s not made\n", programName(), path.c_str());
    return 128 + RENDER.stopSignal;
  }
  if (RENDER.stopSignal) {
    std::fprintf(stderr, "%s: interrupted: %s holds the first %s (%ld %s)\n", programName(),
                 r.settings.video.path.c_str(), ofClockText(seconds, true).c_str(), framesDrawn, frames);
    return 128 + RENDER.stopSignal;
  }
  if (r.silent) {
    std::fprintf(stderr, "%s: %s %s: %s (%ld %s), but the video has no sound: nothing played in it\n",
                 programName(), r.settings.finalPath.empty() ? verb : "did not keep", path.c_str(),
                 ofClockText(seconds, true).c_str(), framesDrawn, frames);
    return 1;
  }
  std::fprintf(stderr, "%s: %s %s: %s (%ld %s) in %s, %.2fx real time\n", programName(), verb,
               path.c_str(), ofClockText(seconds, true).c_str(), framesDrawn, frames,
               ofClockText(wall, true).c_str(), wall > 0 ? seconds / wall : 0.0);
  return 0;
}

// A teardown step: an exit from the application still finishes the file.
void finishAtExit() {
  if (RENDER.open) finish(*RENDER.open);
}

// The render cannot start: one line, and the process ends with the status.
[[noreturn]] void refuse(int status, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", programName(), why.c_str());
  ofEndProcess(status);
}

void makeFramebuffer(ofRenderWindowState& r) {
  const int w = r.settings.video.width, h = r.settings.video.height;
  glGenFramebuffers(1, &r.framebuffer);
  glGenRenderbuffers(1, &r.colour);
  glGenRenderbuffers(1, &r.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, r.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, r.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, r.colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, r.depth);
  glGenBuffers(READBACKS, r.readback);
  for (GLuint buffer : r.readback) {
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

ofAppRenderWindow::ofAppRenderWindow(const ofRenderSettings& settings) : state(new ofRenderWindowState()) {
  state->settings = settings;
}

ofAppRenderWindow::~ofAppRenderWindow() {
  if (RENDER.open == state.get()) RENDER.open = nullptr;
}

void ofAppRenderWindow::openWindow(int width, int height, int) {
  ofRenderWindowState& r = *state;
  RENDER.open = &r;
  const int w = r.settings.video.width, h = r.settings.video.height;
  if (width != w || height != h)
    ofLogMessage(OF_WARNING, "ofAppRenderWindow: opened at %d x %d, but the settings' %d x %d is drawn", width,
                 height, w, h);
  // The engine started from here on mixes only when a frame asks it to.
  ofSoundSetRenderMode(true);
  r.contextProblem = ofOpenOffscreenContext();
  if (!r.contextProblem.empty()) return;
  ofSetupDrawingDefaults();
  makeFramebuffer(r);
  ofFrameOpen(w, h);
}

void ofAppRenderWindow::installCallbacks() {
  // No input reaches a render; the time base that ofLaunchApp restarts next is the virtual one.
  ofSetMillisSource(virtualClock);
  state->virtualMillis = 0;
}

void ofAppRenderWindow::runLoop(ofBaseApp* app) {
  ofRenderWindowState& r = *state;
  if (!r.contextProblem.empty()) refuse(2, r.contextProblem);
  ofFrameSetApp(app);
  const ofRenderSettings& s = r.settings;
  const int fps = s.video.fps;
  std::string error;
  if (s.encode) {
    r.encoder = ofVideoOpen(s.video, &error);
    if (!r.encoder) refuse(1, error);
  }
  const long frameSound = OF_SOUND_OUTPUT_RATE / fps + 1;
  r.ahead = (OF_SOUND_RENDER_AHEAD + frameSound - 2) / (frameSound - 1);
  r.mix.assign(static_cast<size_t>(frameSound * (r.ahead + 2)) * 2, 0.0f);
  r.playingAt.assign(static_cast<size_t>(r.ahead + 1), 0);
  r.frameLimit = s.durationSeconds > 0 ? framesIn(s.durationSeconds, fps) : 0;
  r.silentLimit = framesIn(SILENT_SECONDS, fps);
  ofAddTeardownStep(OF_TEARDOWN_FINISH, finishAtExit);
  struct sigaction stop = {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  r.looping = true;
  ofProgressStart(programName(), s.durationSeconds > 0 && (s.expectedSeconds <= 0 || s.durationSeconds < s.expectedSeconds)
                                     ? s.durationSeconds
                                     : s.expectedSeconds);
  ofFrameStart();
  // The picture's size reaches the application as a window's first size does.
  ofFrameResize(s.video.width, s.video.height);
  soundOver(r);
  for (;;) {
    drawFrame(r);
    stepSound(r);
    ofProgressUpdate(renderedSeconds(r), ofFramesShown());
    if (RENDER.stopSignal || (r.encoder && !ofVideoError(r.encoder).empty())) break;
    if (r.frameLimit > 0 && ofFramesShown() >= r.frameLimit) break;
    // A queued sound waits behind a playing one, so nothing playing means nothing to come.
    if (!r.soundPlayed && ofFramesShown() >= r.silentLimit) break;
    ofFrameUpdate();
    if (soundOver(r)) break;
  }
  r.silent = !r.soundPlayed;
  ofEndProcess(finish(r));
}

int ofAppRenderWindow::getFramesDrawn() { return static_cast<int>(ofFramesShown()); }

float ofAppRenderWindow::getMeasuredFrameRate() { return static_cast<float>(state->settings.video.fps); }

double ofAppRenderWindow::getLastFrameSeconds() {
  return ofFramesShown() > 0 ? 1.0 / state->settings.video.fps : 0.0;
}

void ofAppRenderWindow::enableAutoProjection() { ofFrameSetAutoProjection(true); }

void ofAppRenderWindow::disableAutoProjection() { ofFrameSetAutoProjection(false); }
