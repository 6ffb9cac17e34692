#pragma once
// Sound test helpers: short files made with sox and lame in a temporary folder that goes away
// with the helper, and an engine on the stepped null output that a test drives frame by frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sound/engine/engine.h"
#include "sound/player.h"

class SoundFiles {
 public:
  SoundFiles() {
    char pattern[] = "/tmp/lumetra-sound-XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "";
  }
  ~SoundFiles() {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  SoundFiles(const SoundFiles&) = delete;
  SoundFiles& operator=(const SoundFiles&) = delete;

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Runs a shell command quietly; fails the test when it fails.
  static void run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    ASSERT_EQ(status, 0) << command;
  }

  // A sine of `frames` frames (amplitude `amplitude`, no dither), written by sox; the format
  // follows the name's extension (.wav, .flac, .aiff, .ogg ...). `effects` are extra sox effects.
  std::string sine(const std::string& name, double hz, int rate, int channels, long frames,
                   double amplitude = 0.5, const std::string& effects = "") const {
    char tone[64];
    std::snprintf(tone, sizeof tone, "sine %g", hz);
    return synth(name, tone, rate, channels, frames, amplitude, effects);
  }

  // Any sox synth tone, e.g. "sine 200-4000" (a sweep).
  std::string synth(const std::string& name, const std::string& tone, int rate, int channels,
                    long frames, double amplitude = 0.5, const std::string& effects = "") const {
    const std::string out = path(name);
    char cmd[768];
    std::snprintf(cmd, sizeof cmd, "sox -D -r %d -c %d -n -b 16 '%s' synth %lds %s vol %g %s", rate,
                  channels, out.c_str(), frames, tone.c_str(), amplitude, effects.c_str());
    run(cmd);
    return out;
  }

  // The WAV file encoded by lame with the given options (e.g. "-b 128", "-V 2").
  std::string mp3(const std::string& name, const std::string& wav, const std::string& options) const {
    const std::string out = path(name);
    run("lame --quiet " + options + " '" + wav + "' '" + out + "'");
    return out;
  }

  // A file holding exactly these bytes.
  std::string bytes(const std::string& name, const std::string& content) const {
    const std::string out = path(name);
    std::ofstream(out, std::ios::binary) << content;
    return out;
  }

  std::string read(const std::string& file) const {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir;
};

// The running engine's output kind (OF_AUDIO_OUTPUT_...); -1 when no engine runs.
inline int engineOutputKind() {
  int kind = -1;
  ofAudioSystemGetOutputKind(soundEngine.system, &kind);
  return kind;
}

// Level of one bin of a 128-value spectrum of what has been heard (bin 8 is 1500 Hz).
inline float heardBin(int bin) {
  std::vector<float> s(128);
  ofAudioSystemGetSpectrum(soundEngine.system, s.data(), 128, 0, OF_AUDIO_WINDOW_HANN);
  return s[bin];
}

// Frames of the running engine's mix heard so far; 0 when no engine runs.
inline uint64_t heardFrames() {
  uint64_t frames = 0;
  ofAudioSystemGetHeardFrames(soundEngine.system, &frames);
  return frames;
}

// Waits until done() holds, looking every 2 ms; false when `seconds` pass first.
inline bool waitForState(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Every engine of the test process uses the stepped null output.
class SteppedSound : public ::testing::Test {
 protected:
  void SetUp() override { ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED); }
  void TearDown() override { ofSoundCloseEngine(); }

  // Mixes and "hears" frames; returns the stereo frames mixed.
  std::vector<float> step(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_EQ(ofAudioSystemStep(soundEngine.system, out.data(), frames), OF_AUDIO_OK);
    return out;
  }

  // The engine's raw spectrum (count values) of what has been heard.
  std::vector<float> raw(int count) {
    std::vector<float> out(count);
    EXPECT_EQ(ofAudioSystemGetSpectrum(soundEngine.system, out.data(), count, 0, OF_AUDIO_WINDOW_HANN),
              OF_AUDIO_OK);
    return out;
  }

  // Largest absolute sample of one side (0 left, 1 right) from frame `from` on.
  static float peak(const std::vector<float>& stereo, int side, size_t from = 0) {
    float m = 0;
    for (size_t i = from * 2 + side; i < stereo.size(); i += 2) m = std::max(m, std::fabs(stereo[i]));
    return m;
  }

  static size_t loudestBin(const std::vector<float>& spectrum) {
    size_t best = 0;
    for (size_t i = 1; i < spectrum.size(); ++i)
      if (spectrum[i] > spectrum[best]) best = i;
    return best;
  }

  SoundFiles files;
};
