/*
 * Main-thread wrappers that turn sound-layer settings into engine calls, with defaults when no
 * engine runs.
 */
#include "sound/output.h"

#include <algorithm>

#include "sound/player.h"
#include "sound/soundEngine.h"

static_assert(OF_SOUND_OUTPUT_RATE == OF_AUDIO_OUTPUT_RATE, "the sound layer states the engine's rate");

// Later engines take the kind. A running engine is only ever switched into stepped output, so
// turning render mode off leaves it stepped.
void ofSoundSetRenderMode(bool on) {
  ofAudioSetOutputKind(on ? OF_AUDIO_OUTPUT_STEPPED : OF_AUDIO_OUTPUT_AUTO);
  if (on && soundEngine.initialised) ofAudioSystemSetOutputKind(soundEngine.system, OF_AUDIO_OUTPUT_STEPPED);
}

bool ofSoundStep(float* out, int frames) { return ofSoundStepAhead(out, frames, 0); }

bool ofSoundStepAhead(float* out, int frames, int ahead) {
  if (!soundEngine.initialised) {
    // With no engine, out gets 2 x frames zeros and the step counts as done.
    if (out) std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    return true;
  }
  return ofAudioSystemStepAhead(soundEngine.system, out, frames, ahead) == OF_AUDIO_OK;
}

void ofSoundUpdate() {
  ofSoundPlayer::followAllQueues();
  ofSoundRunUpdate();
}

bool ofSoundIsAnythingPlaying() {
  int playing = 0;
  if (soundEngine.initialised) ofAudioSystemGetChannelsPlaying(soundEngine.system, &playing);
  return playing > 0;
}

void ofSoundSetSilentOutput(bool on) { ofAudioSetOutputKind(on ? OF_AUDIO_OUTPUT_NULL : OF_AUDIO_OUTPUT_AUTO); }

void ofSoundSetOutputLatency(float ms) { ofAudioSetOutputLatency(ms); }

float ofSoundGetOutputLatency() {
  float ms = 0;
  if (soundEngine.initialised) ofAudioSystemGetOutputLatency(soundEngine.system, &ms);
  return ms;
}
