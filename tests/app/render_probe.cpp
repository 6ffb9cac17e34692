// A small application rendered to a video by the render tests: it plays a sound file, draws a
// white bar whose x follows the elapsed time and a red bar whose height follows the heard
// level at 1500 Hz, and prints one line per update with what the frame functions report.
//
//   render_probe OUT MUSIC FPS DURATION [EXIT_FRAME] [WxH]
//
// DURATION 0 renders until the sound ends; EXIT_FRAME > 0 calls exit(0) from that update.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework.h"

namespace {
class probe : public ofBaseApp {
 public:
  probe(std::string music, long exitFrame) : musicPath(std::move(music)), exitFrame(exitFrame) {}
  void onStart() override {
    ofSetBackdropColor(0, 0, 0);
    ofEnableFill();
    music.loadFile(musicPath, false);
    music.play();
  }
  void onUpdate() override {
    uint64_t heard = 0;
    ofAudioSystemGetHeardFrames(soundEngine.system, &heard);
    level = ofSoundGetSpectrum(128)[8];
    std::printf("update %d %d %llu %.6f %.3f\n", ofGetFramesDrawn(), ofElapsedMillis(),
                static_cast<unsigned long long>(heard), ofGetLastFrameSeconds(), ofGetMeasuredFrameRate());
    if (exitFrame > 0 && ofGetFramesDrawn() == exitFrame) std::exit(0);
  }
  void onDraw() override {
    const float w = static_cast<float>(ofGetViewWidth()), h = static_cast<float>(ofGetViewHeight());
    ofSetDrawColor(255, 255, 255);
    ofPaintRect(static_cast<float>(ofElapsedMillis() % 1000) / 1000.0f * (w - 8), 0, 8, h / 2);
    ofSetDrawColor(255, 0, 0);
    ofPaintRect(0, h, w, -h / 2 * std::min(1.0f, level));
  }
  ofSoundPlayer music;
  std::string musicPath;
  long exitFrame;
  float level = 0;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  ofRenderSettings settings;
  settings.video.path = argv[1];
  settings.video.fps = std::atoi(argv[3]);
  settings.durationSeconds = std::atof(argv[4]);
  settings.overwrite = true;
  if (argc > 6) std::sscanf(argv[6], "%dx%d", &settings.video.width, &settings.video.height);
  const std::string problem = ofRenderCheck(settings);
  if (!problem.empty()) {
    std::fprintf(stderr, "render_probe: %s\n", problem.c_str());
    return 2;
  }
  ofAppRenderWindow window(settings);
  ofOpenWindow(&window, settings.video.width, settings.video.height, OF_MODE_WINDOWED);
  ofLaunchApp(new probe(argv[2], argc > 5 ? std::atol(argv[5]) : 0));
  return 0;
}
