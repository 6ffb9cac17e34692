#pragma once
// Music whose beats are known exactly: kick, snare and hi-hat patterns over a bass line, made
// sample by sample at 48000 Hz mono. Shared by the tests and the benchmarks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct BeatMusic {
  double bpm = 0;
  std::vector<float> samples;  // mono, 48000 Hz
  std::vector<double> kicks;   // seconds at which each kick starts
  std::vector<double> onsets;  // every hit and note start, those within 30 ms merged
};

namespace beatMusic {

constexpr int rate = 48000;

// A repeatable white noise in -1..1.
struct Noise {
  uint32_t state = 22222;
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  }
};

template <typename Voice>
void add(std::vector<float>& out, long start, long length, const Voice& voice) {
  for (long i = 0; i < length && start + i < static_cast<long>(out.size()); ++i)
    out[start + i] += voice(static_cast<double>(i) / rate);
}

}  // namespace beatMusic

// `seconds` of music at `bpm`: from 110 on a kick on every beat with the bass on the off-beats,
// slower kicks on beats 1 and 3 and a bass note on each; snares on beats 2 and 4, closed hi-hats
// on every eighth.
inline BeatMusic makeBeatMusic(double bpm, double seconds) {
  using namespace beatMusic;
  BeatMusic m;
  m.bpm = bpm;
  m.samples.assign(static_cast<size_t>(seconds * rate), 0.0f);
  const bool fourOnTheFloor = bpm >= 110;
  const double beat = 60.0 / bpm;
  const double bassNotes[] = {55.0, 65.41, 73.42, 49.0};
  Noise noise;
  std::vector<double> all;
  for (int eighth = 0;; ++eighth) {
    const double t = eighth * beat / 2;
    if (t >= seconds - 0.5) break;
    const long start = std::lround(t * rate);
    const double at = static_cast<double>(start) / rate;
    const int inBar = eighth % 8;
    const bool onBeat = inBar % 2 == 0;
    const bool kick = onBeat && (fourOnTheFloor || inBar == 0 || inBar == 4);
    const bool snare = inBar == 2 || inBar == 6;
    if (kick) {
      double phase = 0;
      add(m.samples, start, rate / 2, [&](double s) {
        phase += 2 * M_PI * (48 + 110 * std::exp(-s / 0.03)) / rate;
        return 0.7 * std::exp(-s / 0.15) * std::sin(phase);
      });
      m.kicks.push_back(at);
    }
    if (snare)
      add(m.samples, start, rate / 4, [&](double s) {
        return 0.3 * std::exp(-s / 0.07) * noise.next() + 0.25 * std::exp(-s / 0.05) * std::sin(2 * M_PI * 185 * s);
      });
    float last = 0;
    add(m.samples, start, rate / 10, [&](double s) {  // the hi-hat: noise with its lows taken out
      const float n = noise.next(), high = n - last;
      last = n;
      return 0.06 * std::exp(-s / 0.02) * high;
    });
    const bool bass = fourOnTheFloor ? !onBeat : kick;
    if (bass) {
      const double hz = bassNotes[(eighth / 8) % 4];
      const double length = fourOnTheFloor ? beat / 2 : beat * 1.5;
      add(m.samples, start, static_cast<long>(length * rate), [&](double s) {
        const double envelope = std::min({1.0, s / 0.005, (length - s) / 0.02});
        return 0.22 * envelope * (std::sin(2 * M_PI * hz * s) + 0.3 * std::sin(4 * M_PI * hz * s));
      });
    }
    all.push_back(at);
  }
  for (double t : all)
    if (m.onsets.empty() || t - m.onsets.back() > 0.03) m.onsets.push_back(t);
  for (float& s : m.samples) s = std::max(-1.0f, std::min(1.0f, s));
  return m;
}

// Writes mono 48000 Hz samples as a 16-bit WAV file through sox; false when sox fails.
inline bool writeBeatWav(const std::string& path, const std::vector<float>& samples) {
  const std::string raw = path + ".f32";
  FILE* f = std::fopen(raw.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(samples.data(), sizeof(float), samples.size(), f) == samples.size();
  std::fclose(f);
  const std::string command = "sox -D -t raw -e floating-point -b 32 -r 48000 -c 1 '" + raw + "' -b 16 '" +
                              path + "' >/dev/null 2>&1";
  const bool converted = written && std::system(command.c_str()) == 0;
  std::remove(raw.c_str());
  return converted;
}
