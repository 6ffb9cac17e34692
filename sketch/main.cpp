/*
 * Parses the command line, then takes exactly one path: list, check only, render a video, render
 * each of a folder, or open a window and run the visualiser, starting the capture first when
 * listening is asked. Each early path returns its own status as the exit code.
 */
#include "catalogue.h"
#include "icon.h"
#include "listen.h"
#include "lumetra.h"
#include "options.h"
#include "render.h"
#include "shaderScene.h"

int main(int argc, char** argv) {
  ofSetAppName("lumetra");  // whatever the file is called
  lumetraOptions options;
  const int status = lumetraParseOptions(argc, argv, options);
  if (status != LUMETRA_RUN) return status;
  if (options.list) return lumetraList(options);
  if (lumetraCheckShader(options) != LUMETRA_RUN) return 2;
  if (options.checkOnly) {
    if (options.listen) return lumetraCheckListening(options.listenSource);
    return options.renderPath.empty() ? 0 : lumetraCheckRender(options);
  }
  if (!options.renderPath.empty()) return lumetraRender(options);
  if (!options.renderEachDir.empty()) return lumetraRenderEach(options);
  // The capture starts before the window opens; lumetra::onStart only picks up its name.
  if (options.listen && lumetraStartListening(options.listenSource) != LUMETRA_RUN) return 2;
  constexpr int iconSize = 64;
  ofSetAppIcon(iconSize, iconSize, lumetraIcon(iconSize));
  ofAppGlutWindow window;
  ofOpenWindow(&window, options.width, options.height, OF_MODE_WINDOWED);
  ofLaunchApp(new lumetra(options));  // the runner owns it from here and deletes it at exit
  return 0;
}
