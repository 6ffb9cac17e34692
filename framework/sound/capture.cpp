/*
 * Wraps the sound engine's capture calls: starting one maps a source name to what the engine takes
 * and turns its result into a reason, and every query goes through captureSource, which asks only
 * an engine already initialised. Only starting a capture starts the engine.
 */
#include "sound/capture.h"

#include "sound/soundEngine.h"
#include "utils/log.h"

namespace {
// A running capture's source; false when none runs. Never starts the engine.
bool captureSource(const char** description, int* channels) {
  // Short-circuits when the engine never started, so a query never creates it.
  return soundEngine.initialised &&
         ofAudioSystemGetCaptureSource(soundEngine.system, nullptr, description, channels) ==
             OF_AUDIO_OK;
}
}  // namespace

bool ofSoundStartCapture(const std::string& source, std::string& why) {
  ofSoundStartEngine();
  const bool mic = source == "mic";
  const ofAudioResult result =
      ofAudioSystemStartCapture(soundEngine.system, mic ? "@DEFAULT_SOURCE@" : source.c_str());
  // The wrapper below recognises a missing source by comparing with this exact text, so both must
  // change together.
  why = result == OF_AUDIO_OK           ? ""
        : result == OF_AUDIO_ERR_SERVER ? "no PulseAudio server answers"
        : result == OF_AUDIO_ERR_SOURCE ? "no such source"
                                        : "the capture could not start";
  return result == OF_AUDIO_OK;
}

bool ofSoundStartCapture(const std::string& source) {
  std::string why;
  if (ofSoundStartCapture(source, why)) return true;
  // For example, "" is shown as "the default output's monitor".
  const std::string shown = ofSoundDescribeSource(source);
  if (why == "no such source")
    ofLogMessage(OF_ERROR, "ofSoundStartCapture: no sound source %s", shown.c_str());
  else
    ofLogMessage(OF_ERROR, "ofSoundStartCapture: %s, cannot listen to %s", why.c_str(), shown.c_str());
  return false;
}

std::string ofSoundDescribeSource(const std::string& source) {
  return source == "mic"    ? "the default input"
         : source.empty() ? "the default output's monitor"
                          : source;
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
  // The outputs are zeroed first, so a false return leaves them null and 0; channels is filled
  // from the capture before frames are taken.
  if (!captureSource(nullptr, channels)) return false;
  return ofAudioSystemTakeCaptured(soundEngine.system, samples, frames) == OF_AUDIO_OK;
}
