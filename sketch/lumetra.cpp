#include "lumetra.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>

#include "coverUrl.h"
#include "demoTrack.h"

namespace {
// Special keys arrive as GLUT's key code with bit 8 set.
constexpr int keyLeft = 0x100 | 100;
constexpr int keyRight = 0x100 | 102;
constexpr int keyUp = 0x100 | 101;
constexpr int keyDown = 0x100 | 103;
constexpr int volumeStep = 5;
constexpr float seekSeconds = 5;
// --pulse: each kick swells the glows, which settle over pulseSeconds.
constexpr double pulseSeconds = 0.15;
}  // namespace

lumetra::lumetra(lumetraOptions chosen) : options(std::move(chosen)) {
  // Without either option the strands read ofSoundGetSpectrum(strandCount) as they always have.
  shapedSpectrum = options.logBands || options.smoothMs > 0;
  spectrum.bands = strandCount;
  spectrum.logFrequency = spectrum.decibels = options.logBands;  // 30 Hz-16 kHz, -70..-10 dB
  spectrum.releaseMs = static_cast<float>(options.smoothMs);
  osdShown = options.osd && (options.listen || !options.music.empty()) &&
             (options.renderPath.empty() || options.caption);
  player.onTrackStarted = [this] {
    background.trackStarted(player.file());
    if (!options.music.empty()) showTitle();
    mpris.trackStarted();
  };
  mpris.seekBy = [this](float seconds) { seek(seconds); };
  mpris.setVolume = [this](int percent) { changeVolume(percent); };
  mpris.quit = [] { std::exit(0); };
  mpris.coverArtUrl = [this] { return lumetraCoverUrl(player.file()); };
  player.onPlaylistOver = [this] { endOfPlaylist(); };
}

void lumetra::onStart() {
  ofSetBackdropColor(0, 0, 0);
  ofDisableFill();
  ofEnableLineSmoothing();
  ofEnableBlending();
  if (options.seeded) ofSetRandomSeed(static_cast<int>(options.seed));
  if (options.delayMs > 0) delay.start(options.delayMs, strandCount);
  // With music named the covers are behind the strands; without, black as always.
  const std::string behind = !options.background.empty() ? options.background : options.music.empty() ? "none" : "cover";
  background.choose(behind, osdShown, !options.renderPath.empty());
  // A video's sound track is the music as it is.
  if (options.volume != 100 && options.renderPath.empty()) {
    player.setVolume(options.volume);
    showVolume();
  }
  if (!options.listen) {
    // Without music named, the one track is data/fab.mp3, by its bare name (installed, the
    // program's own demo track when there is none).
    player.start(options.music.empty() ? std::vector<std::string>{lumetraDemoTrack()} : options.music, options.loop,
                 options.shuffle);
    // While the window rests no frame comes, and the desktop's controls are still answered.
    if (options.renderPath.empty() && mpris.start())
      ofSetPeriodicTask(50, [this] {
        if (resting) mpris.update();
      });
  } else {
    // The program starts the capture before its window opens (lumetraStartListening).
    if (ofSoundIsCapturing()) {
      listenedTo = ofSoundGetCaptureName();
      nameWhatPlays();
      desktop.start();
    }
  }
  if (!options.shader.empty()) {
    shaderScene = std::make_unique<lumetraShaderScene>();
    // Checked before the window opened, unless no context could be made then.
    if (!shaderScene->load(options.shader)) {
      std::fprintf(stderr, "lumetra: %s\n", shaderScene->problem().c_str());
      std::exit(2);
    }
  }
  for (int i = 0; i < strandCount; ++i) {
    strandX[i] = ofRandomRange(0, 1000);
    strandRest[i] = ofRandomRange(400, 600);
  }
}

void lumetra::onUpdate() {
  player.update();
  mpris.update();
  if (!listenedTo.empty() && !ofSoundIsCapturing()) {
    setCaption(listenedTo + " went away: nothing to listen to");  // the warning line says why
    listenedTo.clear();
  }
  if (desktop.update() && !listenedTo.empty()) nameWhatPlays();
  if (shaderScene) {  // the shader reads the music itself as it draws
    if (options.renderPath.empty()) shaderScene->watch();
    return;
  }
  const float* bands = shapedSpectrum ? ofSoundGetSpectrum(spectrum) : ofSoundGetSpectrum(strandCount);
  if (options.delayMs > 0) bands = delay.pass(bands, ofElapsedMillis());
  if (options.pulse) followPulse();
  for (int i = 0; i < strandCount; ++i) {
    const float top = strandRest[i] + bands[i] * -700.0f;
    strandTop[i] = top < 20 ? 20 : top;
  }
  restWhenStill();
}

void lumetra::restWhenStill() {
  const bool still = std::equal(strandTop, strandTop + strandCount, shownTop) && !(osdShown && osd.changing()) &&
                     !background.changing();
  std::copy(strandTop, strandTop + strandCount, shownTop);
  // Nothing moves the picture on: paused, or the music is over and the window stays open (after
  // the demo track, or with --keep-open). A capture plays on, and a render ends with its music.
  const bool idle = player.paused() || (player.over() && !options.listen && options.renderPath.empty());
  const int now = ofElapsedMillis();
  if (!idle) idleSinceMs = -1;
  else if (idleSinceMs < 0) idleSinceMs = now;
  if (!idle || !still) stillSinceMs = -1;
  else if (stillSinceMs < 0) stillSinceMs = now;
  // Still for a while, and the delayed picture has caught up with the pause or the end: what is
  // on screen is what every later frame would draw.
  constexpr int settleMs = 100;
  if (!resting && stillSinceMs >= 0 && now - stillSinceMs >= settleMs &&
      now - idleSinceMs >= options.delayMs + settleMs) {
    resting = true;
    ofSetRedrawOnDemand(true);
  } else if ((!idle || !still) && resting) {  // resumed, or a key set text fading
    resting = false;
    ofSetRedrawOnDemand(false);
  }
}

void lumetra::onDraw() {
  if (shaderScene) {  // the whole view, no square: the frame's projection is the view's pixels
    shaderScene->draw(viewWidth, viewHeight, options.renderPath.empty() ? 0 : options.fps);
    if (osdShown) osd.draw(ofFitScene(sceneSize, sceneSize, viewWidth, viewHeight), viewWidth, viewHeight, player);
    if (pictureWanted) savePicture();
    return;
  }
  // At the scene's own size the frame's screen projection is already the scene's.
  const bool scaled = viewWidth != sceneSize || viewHeight != sceneSize;
  const ofFitRect scene = scaled ? ofApplySceneProjection(sceneSize, sceneSize, viewWidth, viewHeight)
                                 : ofFitScene(sceneSize, sceneSize, viewWidth, viewHeight);
  const float scale = scene.scale;
  if (scale != strokeScale) {  // lines grow with the picture
    strokeScale = scale;
    ofSetStrokeWidth(strokeScale);
  }
  background.draw(sceneSize);
  for (int i = 0; i < strandCount; ++i) {
    ofSetDrawColor(255, 0, 0);
    ofDisableFill();
    drawStrand(static_cast<int>(strandX[i]), static_cast<int>(strandTop[i]),
               static_cast<int>(1000.0f - strandTop[i]), i + 25);
    ofEnableFill();
    // Without --pulse, pulse is 0: the glows as they always were.
    const float swell = 1 + 0.6f * pulse;
    ofSetDrawColor(255, 255, 255, 20 + static_cast<int>(80 * pulse));
    ofPaintCircle(strandX[i], strandTop[i], 30 * swell);
    ofSetDrawColor(255, 255, 255, 125 + static_cast<int>(100 * pulse));
    ofPaintCircle(strandX[i], strandTop[i], 10 * swell);
    ofSetDrawColor(255, 0, 0, 225);
    ofPaintCircle(strandX[i], strandTop[i], 5);
  }
  if (osdShown) osd.draw(scene, viewWidth, viewHeight, player, &background.thumbnail());
  if (pictureWanted) savePicture();
}

void lumetra::onPointerDown(int x, int y, int /*button*/) {
  if (shaderScene) shaderScene->pointerDown(x, y);
  const ofFitRect fit = ofFitScene(sceneSize, sceneSize, viewWidth, viewHeight);
  const float sceneY = ofViewToSceneY(fit, static_cast<float>(y));
  for (int i = 0; i < strandCount; ++i) strandRest[i] = ofRandomRange(-100, 100) + sceneY;
}

void lumetra::onPointerDrag(int x, int y, int /*button*/) {
  if (shaderScene) shaderScene->pointerDrag(x, y);
}

void lumetra::onPointerUp(int /*x*/, int /*y*/, int /*button*/) {
  if (shaderScene) shaderScene->pointerUp();
}

void lumetra::onResize(int width, int height) {
  viewWidth = width;
  viewHeight = height;
}

void lumetra::onKeyDown(int key) {
  // Nothing plays while listening, and a video's sound track is the music as it is.
  const bool volumeKeys = !options.listen && options.renderPath.empty();
  switch (key) {
    case ' ':
      player.togglePause();
      break;
    case keyLeft:
    case keyRight:
      seek(key == keyLeft ? -seekSeconds : seekSeconds);
      break;
    case 'n':
    case 'N':
    case 'p':
    case 'P':
      player.changeTrack(key == 'n' || key == 'N' ? 1 : -1);
      break;
    case keyUp:
    case keyDown:
      if (volumeKeys) changeVolume(player.volume() + (key == keyUp ? volumeStep : -volumeStep));
      break;
    case 'm':
    case 'M':
      if (!volumeKeys) break;
      player.toggleMute();
      showVolume();
      break;
    case 'f':
    case 'F':
      ofToggleFullScreenMode();
      break;
    case 's':
    case 'S':
      pictureWanted = true;
      break;
    case 'i':
    case 'I':
      if (osdShown) osd.toggleStatus();
      break;
    default:
      break;
  }
}

void lumetra::showTitle() {
  setCaption(player.heading());
  osd.trackStarted(player);
}

void lumetra::setCaption(const std::string& text) {
  caption = text;
  std::string shown = text;
  if (player.muted() || player.volume() != 100) {
    const std::string level = player.muted() ? "muted" : "volume " + std::to_string(player.volume()) + " %";
    shown = text.empty() ? level : text + " (" + level + ")";
  }
  ofSetWindowCaption(shown);
}

void lumetra::showVolume() {
  osd.volumeChanged();
  setCaption(caption);
  mpris.volumeChanged();
}

void lumetra::seek(float seconds) {
  player.seek(seconds);
  mpris.seeked();
}

void lumetra::changeVolume(int percent) {
  player.setVolume(percent);
  showVolume();
}

void lumetra::nameWhatPlays() {
  if (desktop.title().empty()) {
    setCaption("listening to " + listenedTo);
    osd.listening(listenedTo);
  } else {
    setCaption(lumetraHeading(desktop.title(), desktop.artist()));
    osd.desktopPlays(desktop.title(), desktop.artist());
  }
}

void lumetra::endOfPlaylist() {
  if (options.music.empty() || !options.renderPath.empty()) return;  // data/fab.mp3 stays open at rest
  if (!player.anyPlayed()) {
    std::fprintf(stderr, "lumetra: not one track of the playlist could be played\n");
    std::exit(1);
  }
  if (!options.keepOpen) std::exit(0);
}

void lumetra::savePicture() {
  pictureWanted = false;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "lumetra-%Y%m%d-%H%M%S", &local);
  // A picture saved earlier in the same second keeps its name: this one gets a number.
  std::string name = std::string(stamp) + ".png";
  for (int n = 2; std::filesystem::exists(name); ++n) name = std::string(stamp) + "-" + std::to_string(n) + ".png";
  if (!ofSaveScreenshot(name)) return;
  // The user asked for it, so the line shows whatever the log threshold.
  ofSetLogThreshold(OF_NOTICE);
  ofLogMessage(OF_NOTICE, "saved the picture as %s", std::filesystem::absolute(name).c_str());
  ofSetLogThreshold(OF_WARNING);
}

void lumetra::followPulse() {
  kick.follow();
  // Heard time, so that the swell lasts as long live, listening and in a video; with --delay
  // the swell comes as late as the picture.
  const double now = ofSoundGetHeardSeconds() - options.delayMs / 1000.0;
  const double x = kick.through(now, pulseSeconds);
  pulse = x >= 0 && x < 1 ? kick.strength * static_cast<float>(1 - x * x) : 0.0f;
}

void lumetra::drawStrand(int x, int top, int height, int bulge) {
  const int q = height / 4;
  const int half = height / 2;
  const auto f = [](int v) { return static_cast<float>(v); };
  ofShapeBegin();
  ofShapeVertex(f(x), f(top));
  ofShapeBezierVertex(f(x), f(top), f(x - bulge), f(top + q), f(x), f(top + half));
  ofShapeBezierVertex(f(x), f(top + half), f(x + bulge), f(top + 3 * q), f(x), f(top + height));
  ofShapeVertex(f(x), f(top + height));
  ofShapeEnd(false);
}
