#include "render.h"

#include <cstdio>

#include "lumetra.h"

namespace {
// The playlist's length in seconds, for the progress report (0 when none can be read).
double playlistSeconds(const std::vector<std::string>& music) {
  ofSoundStartEngine();
  double seconds = 0;
  for (const std::string& path : music) {
    ofAudioSound sound;
    if (ofAudioSoundCreate(soundEngine.system, path.c_str(), OF_AUDIO_SOUND_MEMORY | OF_AUDIO_SOUND_STREAM, &sound) !=
        OF_AUDIO_OK)
      continue;
    unsigned length = 0;
    float rate = 0;
    if (ofAudioSoundGetLength(sound, &length, OF_AUDIO_UNIT_FRAMES) == OF_AUDIO_OK &&
        ofAudioSoundGetRate(sound, &rate) == OF_AUDIO_OK && rate > 0)
      seconds += length / rate;
    ofAudioSoundRelease(sound);
  }
  return seconds;
}
}  // namespace

int lumetraRender(const lumetraOptions& options) {
  ofRenderSettings settings;
  settings.path = options.renderPath;
  settings.width = options.width;
  settings.height = options.height;
  settings.fps = options.fps;
  settings.quality = options.quality;
  settings.durationSeconds = options.durationSeconds;
  settings.overwrite = options.overwrite;
  const std::string problem = ofRenderCheck(settings);
  if (!problem.empty()) {
    const bool exists = !settings.overwrite && problem == settings.path + ": file exists";
    std::fprintf(stderr, "lumetra: %s%s\n", problem.c_str(), exists ? " (--overwrite replaces it)" : "");
    return 2;
  }
  // The engine that measures the playlist is the one that renders it: on the stepped output.
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  settings.expectedSeconds = playlistSeconds(options.music);
  ofAppRenderWindow window(settings);
  ofOpenWindow(&window, settings.width, settings.height, OF_MODE_WINDOWED);
  ofLaunchApp(new lumetra(options));  // renders, then ends the process
  return 0;
}
