// A 640 x 480 sketch: 32 spectrum bars of data/song.mp3 (0 to 12 kHz) and a circle that follows
// the pointer.
#include "framework.h"

class hello : public ofBaseApp {
 public:
  void onStart() override {
    ofSetBackdropColor(20, 20, 40);
    song.loadFile("song.mp3", true);  // streamed from data/song.mp3
    song.setLooping(true);
    song.play();
  }

  // 64 levels, bins 375 Hz apart, not capped: a full-scale tone on a bin reads 6.02.
  void onUpdate() override { levels = ofSoundGetSpectrum(64); }

  void onDraw() override {
    ofEnableFill();
    ofSetDrawColor(255, 200, 0);
    for (int i = 0; i < 32; ++i) ofPaintRect(i * 20.0f, 400, 18, -levels[i] * 50);
    ofSetDrawColor(255, 255, 255, 120);
    ofPaintCircle(static_cast<float>(pointerX), static_cast<float>(pointerY), 20);
  }

 private:
  ofSoundPlayer song;
  const float* levels = nullptr;
};

int main() {
  ofAppGlutWindow window;
  ofOpenWindow(&window, 640, 480, OF_MODE_WINDOWED);
  ofLaunchApp(new hello());
}
