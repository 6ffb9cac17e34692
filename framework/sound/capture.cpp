#include "sound/capture.h"

#include "sound/soundEngine.h"
#include "utils/log.h"

namespace {
// A running capture's source; false when none runs. Never starts the engine.
bool captureSource(const char** description, int* channels) {
  return soundEngine.initialised &&
         ofAudioSystemGetCaptureSource(soundEngine.system, nullptr, description, channels) ==
             OF_AUDIO_OK;
}
}  // namespace

bool ofSoundStartCapture(const std::string& source) {
  ofSoundStartEngine();
  const bool mic = source == "mic";
  const ofAudioResult result =
      ofAudioSystemStartCapture(soundEngine.system, mic ? "@DEFAULT_SOURCE@" : source.c_str());
  const char* shown = mic ? "the default input" : source.empty() ? "the default output's monitor"
                                                                 : source.c_str();
  if (result == OF_AUDIO_ERR_SERVER)
    ofLogMessage(OF_ERROR, "ofSoundStartCapture: no PulseAudio server answers, cannot listen to %s",
                 shown);
  else if (result == OF_AUDIO_ERR_SOURCE)
    ofLogMessage(OF_ERROR, "ofSoundStartCapture: no sound source %s", shown);
  else if (result != OF_AUDIO_OK)
    ofLogMessage(OF_ERROR, "ofSoundStartCapture: could not listen to %s", shown);
  return result == OF_AUDIO_OK;
}

void ofSoundStopCapture() {
  if (soundEngine.initialised) ofAudioSystemStopCapture(soundEngine.system);
}

bool ofSoundIsCapturing() { return captureSource(nullptr, nullptr); }

std::string ofSoundGetCaptureName() {
  const char* description = nullptr;
  return captureSource(&description, nullptr) ? description : "";
}

bool ofSoundTakeCapturedFrames(float** samples, int* frames, int* channels) {
  *samples = nullptr;
  *frames = 0;
  *channels = 0;
  if (!captureSource(nullptr, channels)) return false;
  return ofAudioSystemTakeCaptured(soundEngine.system, samples, frames) == OF_AUDIO_OK;
}
