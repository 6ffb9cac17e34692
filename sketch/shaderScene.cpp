// Compiles a user's fragment shader, feeds it the music inputs and the usual live-coding uniforms
// each frame, and paints it over the whole view. load resolves the file to an absolute path and
// compiles it, and watch recompiles it at most every 100 ms. draw updates lumetraShaderInputs at
// the heard time, sets every uniform, paints one rectangle through the shader, copies the result
// for texPreviousFrame when the program reads it, and then overlays the first compile problem. A
// source containing mainImage gets a version line, the Shadertoy declarations and a main that
// calls it, while any other source is compiled as written. lumetraCheckShader compiles a throwaway
// scene in an offscreen context before any window exists.
#define GL_GLEXT_PROTOTYPES 1
#include "shaderScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/offscreenContext.h"
#include "framework.h"
#include "shaderInputs.h"

namespace {
// Texture units: the music's analyser picture first, as Shadertoy's channel 0.
enum Unit { ANALYSER = 0, FFT = 1, FFT_SMOOTHED = 2, FFT_INTEGRATED = 3, PREVIOUS = 4, BANDS = 5, EMPTY = 6 };
// The least number of milliseconds between two checks of the shader file.
constexpr int watchMs = 100;
constexpr float problemSize = 18, minProblemSize = 13;  // scene pixels, view pixels

// The uniforms set every frame, named once so that setting them allocates nothing.
enum Name {
  // Indexes both names and the uniform strings; NAMES is the count and must stay last.
  RESOLUTION, TIME, TIME_DELTA, FRAME, FRAME_RATE, MOUSE, DATE, SAMPLE_RATE, CHANNEL_TIME_0, CHANNEL_RESOLUTION_0,
  CHANNEL_0, CHANNEL_1, CHANNEL_2, CHANNEL_3, GLOBAL_TIME, FRAME_TIME, RESOLUTION_2, TEX_FFT, TEX_FFT_SMOOTHED,
  TEX_FFT_INTEGRATED, TEX_PREVIOUS_FRAME, BEAT_PHASE, TEMPO, KICK, BANDS_NAME, NAMES
};
// Must hold one string per Name, in the same order.
const char* const names[NAMES] = {
    "iResolution", "iTime", "iTimeDelta", "iFrame", "iFrameRate", "iMouse", "iDate", "iSampleRate",
    "iChannelTime[0]", "iChannelResolution[0]", "iChannel0", "iChannel1", "iChannel2", "iChannel3",
    "fGlobalTime", "fFrameTime", "v2Resolution", "texFFT", "texFFTSmoothed", "texFFTIntegrated",
    "texPreviousFrame", "iBeatPhase", "iTempo", "iKick", "iBands"};

// What a Shadertoy image shader is compiled with: the inputs it reads without declaring them,
// and the main that calls its mainImage.
const char* const shadertoyInputs =
    "uniform vec3 iResolution;\nuniform float iTime;\nuniform float iTimeDelta;\nuniform int iFrame;\n"
    "uniform float iFrameRate;\nuniform vec4 iMouse;\nuniform vec4 iDate;\nuniform float iSampleRate;\n"
    "uniform float iChannelTime[4];\nuniform vec3 iChannelResolution[4];\n"
    "uniform sampler2D iChannel0;\nuniform sampler2D iChannel1;\nuniform sampler2D iChannel2;\n"
    "uniform sampler2D iChannel3;\n"
    "uniform float iBeatPhase;\nuniform float iTempo;\nuniform float iKick;\nuniform sampler2D iBands;\n"
    "out vec4 lumetraFragColor;\n";
// Starts from opaque black and forces alpha to 1, so a mainImage that leaves alpha unset or
// transparent still paints an opaque picture.
const char* const shadertoyMain =
    "void main() {\n"
    "  vec4 colour = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "  mainImage(colour, gl_FragCoord.xy);\n"
    "  lumetraFragColor = vec4(colour.rgb, 1.0);\n"
    "}\n";

// Decided per source: a mainImage match anywhere in the text, even inside a comment, gives the
// version line, the declarations and the main as the wrap; otherwise the wrap is empty.
ofShaderWrap wrapOf(const std::string& source) {
  static const std::regex image(R"(void\s+mainImage\s*\()");
  if (!std::regex_search(source, image)) return {};  // its own main, its own declarations
  return {"#version 330", shadertoyInputs, shadertoyMain};
}
}  // namespace

struct lumetraShaderSceneState {
  ofShader shader;
  lumetraShaderInputs inputs;
  std::string named, path;       // the file as the user named it, and as read
  std::string problem, rawProblem;  // the first problem as shown, and as the shader gave it
  std::string uniform[NAMES];
  ofTexture previous;            // the last frame drawn, for texPreviousFrame
  ofFont problemFont;
  float problemFontSize = 0;
  // -1 until the first check, so the first call of watch always checks.
  int watchedMs = -1;
  // Counts frames drawn for iFrame; 0 also marks the first frame for iTimeDelta.
  int frame = 0;
  double time = 0;               // iTime of the previous frame
  float mouse[4] = {};           // iMouse: position while pressed, and where it was pressed
  // pressed lasts while the button is down; clicked lasts only until the next frame's uniforms are
  // set.
  bool pressed = false, clicked = false;
  // The height of the last view drawn, used to flip pointer y to the shader's bottom-up rows.
  int viewHeight = 0;

  lumetraShaderSceneState() {
    for (int n = 0; n < NAMES; ++n) uniform[n] = names[n];
    // Set before any load, so every compile, first or reloaded, gets the wrap.
    shader.setFragmentWrap(wrapOf);
  }

  // problem as the user named the file; allocates only when it changed.
  void takeProblem() {
    const std::vector<std::string>& errors = shader.getErrors();
    if (errors.empty()) {
      problem.clear();
      rawProblem.clear();
      return;
    }
    // The same first error as last time keeps problem as it is, so a failing file rechecked every
    // 100 ms does not rebuild the string.
    if (errors[0] == rawProblem) return;
    rawProblem = errors[0];
    // Swaps the reported absolute path for the user's wording: with path /tmp/a.frag, named a.frag
    // and the error "/tmp/a.frag:3: x", the result is "a.frag:3: x".
    problem = rawProblem.compare(0, path.size(), path) == 0 ? named + rawProblem.substr(path.size()) : rawProblem;
  }

  void bind1d(Name name, Unit unit, unsigned int texture) {
    // Binds on its own unit and then returns to unit 0, so later texture binds go to unit 0 again.
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_1D, texture);
    glActiveTexture(GL_TEXTURE0);
    shader.setUniform1i(uniform[name], unit);
  }

  void setInputs(int width, int height, int fps, double now) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The first frame has no previous time: a render uses one frame's length (30 fps gives 0.0333
    // s), while live drawing uses 0.
    const float delta = frame == 0 ? (fps > 0 ? 1.0f / fps : 0.0f) : static_cast<float>(now - time);
    const float t = static_cast<float>(now);
    ofShader& s = shader;
    s.setUniform3f(uniform[RESOLUTION], w, h, 1);
    s.setUniform1f(uniform[TIME], t);
    s.setUniform1f(uniform[TIME_DELTA], delta);
    s.setUniform1i(uniform[FRAME], frame);
    // A render reports its set rate; live drawing reports the measured one.
    s.setUniform1f(uniform[FRAME_RATE], fps > 0 ? static_cast<float>(fps) : ofGetMeasuredFrameRate());
    // The press position's z goes negative once the button is released and w once the click's
    // frame has passed: a press at (10, 20) followed by a release gives (x, y, -10, -20).
    s.setUniform4f(uniform[MOUSE], mouse[0], mouse[1], pressed ? mouse[2] : -mouse[2], clicked ? mouse[3] : -mouse[3]);
    clicked = false;
    // A render is the same every time: its date is 1 January 2000 plus the time heard.
    std::tm local{};
    double midnightSeconds = now;
    if (fps > 0) {
      // tm_year counts from 1900, so 100 gives 2000; tm_mon stays 0.
      local.tm_year = 100;
      local.tm_mday = 1;
    } else {
      // Live drawing uses the wall clock's local date and whole seconds since local midnight:
      // 13:05:30 gives 47130.
      const std::time_t clock = std::time(nullptr);
      localtime_r(&clock, &local);
      midnightSeconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    }
    s.setUniform4f(uniform[DATE], static_cast<float>(local.tm_year + 1900), static_cast<float>(local.tm_mon),
                   static_cast<float>(local.tm_mday), static_cast<float>(midnightSeconds));
    s.setUniform1f(uniform[SAMPLE_RATE], static_cast<float>(OF_SOUND_OUTPUT_RATE));
    s.setUniform1f(uniform[CHANNEL_TIME_0], t);
    s.setUniform3f(uniform[CHANNEL_RESOLUTION_0], lumetraShaderInputs::analyserWidth, 2, 1);
    s.setUniformTexture(uniform[CHANNEL_0], inputs.analyser(), ANALYSER);
    // Channels 1 to 3 name units 6, 7 and 8, which this code never binds.
    for (Name empty : {CHANNEL_1, CHANNEL_2, CHANNEL_3}) s.setUniform1i(uniform[empty], EMPTY + (empty - CHANNEL_1));
    s.setUniform1f(uniform[GLOBAL_TIME], t);
    s.setUniform1f(uniform[FRAME_TIME], delta);
    s.setUniform2f(uniform[RESOLUTION_2], w, h);
    bind1d(TEX_FFT, FFT, inputs.spectrum(0));
    bind1d(TEX_FFT_SMOOTHED, FFT_SMOOTHED, inputs.spectrum(1));
    bind1d(TEX_FFT_INTEGRATED, FFT_INTEGRATED, inputs.spectrum(2));
    // Bound before this frame's copy is taken, so the shader reads the frame before.
    s.setUniformTexture(uniform[TEX_PREVIOUS_FRAME], previous, PREVIOUS);
    s.setUniform1f(uniform[BEAT_PHASE], inputs.beatPhase());
    s.setUniform1f(uniform[TEMPO], inputs.tempo());
    s.setUniform1f(uniform[KICK], inputs.kick());
    s.setUniformTexture(uniform[BANDS_NAME], inputs.bands(), BANDS);
    // Stored only after the delta above has used the previous value.
    time = now;
  }

  // The problem on a band across the top of the view.
  void drawProblem(int width, int height) {
    // A 1080-pixel view gives 19.44; a 600-pixel view gives 10.8, which is raised to 13.
    const float size = std::max(minProblemSize, problemSize * height / 1000.0f);  // readable in a small window
    // The font is loaded again only when the size changes, that is, when the view height does.
    if (problemFontSize != size) {
      problemFontSize = size;
      problemFont.load("DejaVu Sans Mono", problemFontSize);
    }
    const float band = problemFontSize * 2;
    ofSetDrawColor(0, 0, 0, 180);
    ofPaintRect(0, 0, static_cast<float>(width), band);
    ofSetDrawColor(255, 120, 100);
    // The baseline comes from the band's middle and the font's ascent and descent, so the line
    // sits centred in the band.
    problemFont.draw(problem, problemFontSize, band / 2 + (problemFont.ascent() - problemFont.descent()) / 2);
  }
};

lumetraShaderScene::lumetraShaderScene() : state(new lumetraShaderSceneState()) {}
lumetraShaderScene::~lumetraShaderScene() = default;

bool lumetraShaderScene::load(const std::string& named) {
  lumetraShaderSceneState& s = *state;
  // named keeps the user's wording for problems; path is what the compiler is given and reports.
  s.named = named;
  s.path = std::filesystem::absolute(named).lexically_normal().string();  // not looked up in data/
  const bool loaded = s.shader.load(s.path);
  // Taken whether or not the load succeeded, so a problem from an earlier load is cleared or
  // replaced.
  s.takeProblem();
  return loaded;
}

const std::string& lumetraShaderScene::problem() const { return state->problem; }

void lumetraShaderScene::watch() {
  lumetraShaderSceneState& s = *state;
  const int now = ofElapsedMillis();
  // Checks at most once per watchMs of elapsed time, however often the frame loop calls watch.
  if (s.watchedMs >= 0 && now - s.watchedMs < watchMs) return;
  s.watchedMs = now;
  s.shader.reloadIfChanged();
  s.takeProblem();
}

void lumetraShaderScene::draw(int width, int height, int fps) {
  lumetraShaderSceneState& s = *state;
  s.viewHeight = height;
  // The previous-frame copy follows the view's size, so the copy below fills it exactly.
  if (s.previous.getWidth() != width || s.previous.getHeight() != height) s.previous.allocate(width, height);
  // The inputs and the uniforms share this one heard time, so a render's frame depends only on
  // what was heard.
  const double now = ofSoundGetHeardSeconds();
  s.inputs.update(now);
  s.setInputs(width, height, fps, now);
  ofSaveStyle();
  ofEnableFill();
  // With blending off, the shader's output replaces the view; blending is turned back on for the
  // translucent problem band.
  ofDisableBlending();
  ofSetDrawColor(255, 255, 255);
  s.shader.begin();
  ofPaintRect(0, 0, static_cast<float>(width), static_cast<float>(height));
  s.shader.end();
  // The framebuffer is copied only when the program has a texPreviousFrame uniform, so other
  // shaders skip the copy every frame.
  if (glGetUniformLocation(s.shader.getProgram(), s.uniform[TEX_PREVIOUS_FRAME].c_str()) >= 0) {
    glBindTexture(GL_TEXTURE_2D, s.previous.getId());
    // Copies width × height from the read framebuffer's origin, the same rectangle just painted.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ofEnableBlending();
  if (!s.problem.empty()) s.drawProblem(width, height);
  ofRestoreStyle();
  // Incremented after drawing, so the first frame sees iFrame 0.
  ++s.frame;
}

void lumetraShaderScene::pointerDown(int x, int y) {
  lumetraShaderSceneState& s = *state;
  // Flips y: y 0 in a 400-high view becomes 399.
  const float shaderY = static_cast<float>(s.viewHeight - 1 - y);
  s.mouse[0] = s.mouse[2] = static_cast<float>(x);
  s.mouse[1] = s.mouse[3] = shaderY;
  s.pressed = s.clicked = true;
}

void lumetraShaderScene::pointerDrag(int x, int y) {
  lumetraShaderSceneState& s = *state;
  // A drag without a press on the scene leaves iMouse as it is.
  if (!s.pressed) return;
  s.mouse[0] = static_cast<float>(x);
  s.mouse[1] = static_cast<float>(s.viewHeight - 1 - y);
}

// mouse keeps its values; the next frame's uniforms negate z because pressed is false.
void lumetraShaderScene::pointerUp() { state->pressed = false; }

int lumetraCheckShader(const lumetraOptions& options) {
  // With no shader chosen there is nothing to check.
  if (options.shader.empty()) return LUMETRA_RUN;
  std::error_code error;
  // The error_code keeps a failed stat from throwing; the path then reads as not a folder, and the
  // open below reports the problem.
  if (std::filesystem::is_directory(options.shader, error)) {
    std::fprintf(stderr, "lumetra: %s: is a folder, not a shader file\n", options.shader.c_str());
    return 2;
  }
  std::ifstream in(options.shader);
  if (!in) {
    // An errno of 0 after a failed open is reported as not found.
    std::fprintf(stderr, "lumetra: %s: %s\n", options.shader.c_str(), std::strerror(errno ? errno : ENOENT));
    return 2;
  }
  // Without a context to compile in here, the window's compiles it.
  if (!ofOpenOffscreenContext().empty()) return LUMETRA_RUN;
  std::string problem;
  {
    ofSetLogThreshold(OF_FATAL_ERROR + 1);  // the one line below says it
    // Scoped so the probe's shader and textures are released while the offscreen context is still
    // open.
    lumetraShaderScene probe;
    if (!probe.load(options.shader)) problem = probe.problem();
    ofSetLogThreshold(OF_WARNING);
  }
  // A render leaves the offscreen context open for itself; otherwise it is closed here.
  if (options.renderPath.empty()) ofCloseOffscreenContext();  // a window makes its own
  if (problem.empty()) return LUMETRA_RUN;
  std::fprintf(stderr, "lumetra: %s\n", problem.c_str());
  return 2;
}
