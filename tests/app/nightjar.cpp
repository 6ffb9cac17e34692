// A sketch of its own, built as "nightjar", for the tests of the application's name: it opens a
// window and plays the sound file it is given, looping. "--name NAME" sets another name first.
#include <cstring>
#include <string>

#include "framework.h"

namespace {
class Nightjar : public ofBaseApp {
 public:
  explicit Nightjar(std::string file) : file(std::move(file)) {}
  void onStart() override {
    if (file.empty()) return;
    sound.loadFile(file, false);
    sound.setLooping(true);
    sound.play();
  }

 private:
  std::string file;
  ofSoundPlayer sound;
};
}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  if (argc > 2 && std::strcmp(argv[1], "--name") == 0) {
    ofSetAppName(argv[2]);
    next = 3;
  }
  ofAppGlutWindow window;
  ofOpenWindow(&window, 300, 200, OF_MODE_WINDOWED);
  ofLaunchApp(new Nightjar(next < argc ? argv[next] : ""));
  return 0;
}
