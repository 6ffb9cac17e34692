// Capture latency: bench_capture [ROUNDS], against the PulseAudio server PULSE_SERVER names,
// whose default sink is a null sink (bench/capture/run.sh starts one). A 1500 Hz tone (amplitude
// 0.5) plays into that sink through the engine's own output while the engine captures the
// sink's monitor; "shows" means bin 8 of a 128-value spectrum (1500 Hz) reads at least 0.25.
//
//   start: the tone already playing, time from ofSoundStartCapture being called to the tone
//          showing in the spectrum (connecting to the server included).
//   tone:  capture running, time from ofSoundPlayer::play to the tone showing: the engine's
//          playback buffer (about 40 ms), the sink, the capture fragment (10 ms) and the
//          spectrum's window (256 frames) together.
// Prints every round, then the median, the lowest and the highest of each.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sound/capture.h"
#include "sound/engine/engine.h"
#include "sound/player.h"

namespace {
using Clock = std::chrono::steady_clock;

// A 16-bit stereo 48000 Hz WAV file of a 1500 Hz sine, amplitude 0.5.
std::string writeTone(int seconds) {
  const std::string path = "/tmp/lumetra-bench-capture-tone.wav";
  const uint32_t frames = 48000u * seconds, bytes = frames * 4;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(48000);
  u32(48000 * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (uint32_t i = 0; i < frames; ++i) {
    const int16_t v = static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 1500.0 * i / 48000)));
    std::fwrite(&v, 2, 1, f);
    std::fwrite(&v, 2, 1, f);
  }
  std::fclose(f);
  return path;
}

float bin8() {
  float raw[128];
  ofAudioSystemGetSpectrum(soundEngine.system, raw, 128, 0, OF_AUDIO_WINDOW_HANN);
  return raw[8];
}

// Milliseconds until the spectrum reads the tone (or, with `silence`, reads nothing there).
double millisUntil(Clock::time_point from, bool silence) {
  while (Clock::now() - from < std::chrono::seconds(5)) {
    const float v = bin8();
    if (silence ? v < 0.01f : v >= 0.25f) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void summary(const char* name, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%s: median %.1f ms, lowest %.1f ms, highest %.1f ms (%zu rounds)\n", name, v[v.size() / 2],
              v.front(), v.back(), v.size());
}
}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string tone = writeTone(30);
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_PULSE);
  ofSoundPlayer player;
  player.loadFile(tone, false);
  if (!player.loaded) return 1;
  std::vector<double> start, played;

  player.setLooping(true);
  player.play();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int i = 0; i < rounds; ++i) {
    const Clock::time_point t = Clock::now();
    if (!ofSoundStartCapture("")) return 1;
    start.push_back(millisUntil(t, false));
    std::printf("start %d: %.1f ms\n", i, start.back());
    ofSoundStopCapture();
  }

  player.stop();
  if (!ofSoundStartCapture("")) return 1;
  for (int i = 0; i < rounds; ++i) {
    millisUntil(Clock::now(), true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Clock::time_point t = Clock::now();
    player.play();
    played.push_back(millisUntil(t, false));
    std::printf("tone %d: %.1f ms\n", i, played.back());
    player.stop();
  }
  summary("start", start);
  summary("tone", played);
  ofSoundCloseEngine();
  std::remove(tone.c_str());
  return 0;
}
