#include "render.h"

#include <cstdio>

#include "lumetra.h"

namespace {
// Opens every track as the render will: each that cannot be decoded gets its line and is left
// out. Returns the length of the rest in seconds, for progress; -1 when none is left.
double keepDecodable(std::vector<std::string>& music) {
  const size_t named = music.size();
  std::vector<std::string> kept;
  std::vector<std::string> failed;
  double seconds = 0;
  for (const std::string& path : music) {
    const double length = ofSoundFileSeconds(path);
    if (length < 0) {
      failed.push_back(path);
      continue;
    }
    kept.push_back(path);
    seconds += length;
  }
  if (kept.empty()) {
    if (named == 1)
      std::fprintf(stderr, "lumetra: %s: no sound in it can be decoded; nothing to render\n", music[0].c_str());
    else
      std::fprintf(stderr, "lumetra: no sound can be decoded in any of the %zu files; nothing to render\n", named);
    return -1;
  }
  for (const std::string& path : failed)
    std::fprintf(stderr, "lumetra: %s: no sound in it can be decoded; left out of the video\n", path.c_str());
  music = kept;
  return seconds;
}

// The video and the render as the options ask for them.
ofRenderSettings settingsOf(const lumetraOptions& options) {
  ofRenderSettings settings;
  settings.video.path = options.renderPath;
  settings.video.width = options.width;
  settings.video.height = options.height;
  settings.video.fps = options.fps;
  settings.video.quality = options.quality;
  settings.video.preset = options.preset == "fast"    ? OF_VIDEO_FAST
                          : options.preset == "small" ? OF_VIDEO_SMALL
                                                      : OF_VIDEO_BALANCED;
  settings.durationSeconds = options.durationSeconds;
  settings.overwrite = options.overwrite;
  return settings;
}

// Writes the line about a problem with the render's settings; false when there is none.
bool refused(const ofRenderSettings& settings, const std::string& problem) {
  if (problem.empty()) return false;
  const bool exists = !settings.overwrite && problem == settings.video.path + ": file exists";
  std::fprintf(stderr, "lumetra: %s%s\n", problem.c_str(), exists ? " (--overwrite replaces it)" : "");
  return true;
}
}  // namespace

int lumetraCheckRender(const lumetraOptions& options) {
  const ofRenderSettings settings = settingsOf(options);
  if (refused(settings, ofVideoCheck(settings.video, settings.overwrite))) return 2;
  ofSoundSetRenderMode(true);  // measured as the render measures, without a sound server
  lumetraOptions playable = options;
  const double seconds = keepDecodable(playable.music);
  ofSoundCloseEngine();
  return seconds < 0 ? 2 : 0;
}

int lumetraRender(const lumetraOptions& options, const std::string& finalPath) {
  ofRenderSettings settings = settingsOf(options);
  settings.finalPath = finalPath;
  if (refused(settings, ofRenderCheck(settings))) return 2;
  // The engine that measures the playlist is the one that renders it: on the stepped output.
  ofSoundSetRenderMode(true);
  lumetraOptions playable = options;
  settings.expectedSeconds = keepDecodable(playable.music);
  if (settings.expectedSeconds < 0) {
    ofSoundCloseEngine();
    return 2;
  }
  ofAppRenderWindow window(settings);
  ofOpenWindow(&window, settings.video.width, settings.video.height, OF_MODE_WINDOWED);
  ofLaunchApp(new lumetra(playable));  // renders, then ends the process
  return 0;
}
