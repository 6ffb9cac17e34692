#include "lumetra.h"

int main() {
  ofAppGlutWindow window;
  ofOpenWindow(&window, 1000, 1000, OF_MODE_WINDOWED);
  ofLaunchApp(new lumetra());  // the runner owns it from here and deletes it at exit
  return 0;
}
