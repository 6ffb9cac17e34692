// Any bytes as a sound file: created in memory and as a stream, played, positioned, sped up,
// read through the spectrum and released, on the stepped null output so that every run mixes
// exactly the same frames. The bytes choose the decoder; for bytes that say nothing, the file's
// name does (bits of the input pick a .mp3 name, a .m4a name, which goes to FFmpeg first, or
// none, which goes to FFmpeg when libsndfile refuses it).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sound/engine/engine.h"
#include "sound/player.h"
#include "sound/spectrum.h"
#include "utils/log.h"

namespace {
std::string bare, mp3, m4a;

void step(int frames) { ofAudioSystemStep(soundEngine.system, nullptr, frames); }

void removeFiles() {
  if (!bare.empty()) unlink(bare.c_str());
  if (!mp3.empty()) unlink(mp3.c_str());
  if (!m4a.empty()) unlink(m4a.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ofSetLogThreshold(OF_FATAL_ERROR + 1);
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  ofSoundStartEngine();
  char name[64];
  std::snprintf(name, sizeof name, "/tmp/lumetra-fuzz-%d", static_cast<int>(getpid()));
  bare = name;
  mp3 = bare + ".mp3";
  m4a = bare + ".m4a";
  std::atexit(removeFiles);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A few settings drawn from the bytes themselves, so that inputs differ in more than decoding.
  const uint8_t a = size ? data[size / 2] : 0, b = size ? data[size - 1] : 0;
  const std::string& path = (a & 4) ? mp3 : (a & 8) ? m4a : bare;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (const bool streamed : {false, true}) {
    ofSoundPlayer player;
    player.loadFile(path, streamed);
    player.setLooping(a & 1);
    player.play();
    step(700);
    player.getPosition();
    player.setPosition((a % 5) * 0.3f - 0.1f);  // also before the start and past the end
    step(1100);
    player.setSpeed(0.25f + (b % 8) * 0.5f);
    player.setPan((b % 3) * 0.5f);
    step(900);
    ofSoundGetSpectrum(1 + b % 200);
    player.isPlaying();
    if (a & 2) player.play();  // a stream restarts, a memory sound takes a second channel
    step(512);
    player.unloadFile();
  }
  ofSoundRunUpdate();  // released sounds no channel holds any more are freed here
  return 0;
}
