// The rhythm analysis measured on files, for bench/rhythm/run.sh:
//   bench_rhythm music OUT_DIR          writes gen-90.wav, gen-120.wav and gen-174.wav (30 s of
//                                       generated music each) and, beside each, the times of
//                                       its onsets (.truth), one a line
//   bench_rhythm analyse FILE ONSETS    plays FILE on the stepped output, reading the rhythm 60
//                                       times a second of heard time; writes the onsets to
//                                       ONSETS and prints "TEMPO CONFIDENCE MICROSECONDS": the
//                                       tempo at the end, and the processor time the rhythm
//                                       calls took per second heard
//   bench_rhythm fmeasure TRUTH FOUND   prints the F-measure of FOUND against TRUTH (times one a
//                                       line), an onset counting when within 50 ms of one not
//                                       yet matched
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sound/engine/engine.h"
#include "sound/player.h"
#include "sound/rhythm.h"
#include "music/beat_music.h"

namespace {

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

std::vector<double> readTimes(const std::string& path) {
  std::vector<double> times;
  std::ifstream in(path);
  double t;
  while (in >> t) times.push_back(t);
  return times;
}

int music(const std::string& dir) {
  for (double bpm : {90.0, 120.0, 174.0}) {
    const BeatMusic m = makeBeatMusic(bpm, 30);
    const std::string name = dir + "/gen-" + std::to_string(static_cast<int>(bpm));
    if (!writeBeatWav(name + ".wav", m.samples)) {
      std::fprintf(stderr, "bench_rhythm: cannot write %s.wav\n", name.c_str());
      return 1;
    }
    std::ofstream truth(name + ".truth");
    for (double t : m.onsets) truth << t << "\n";
  }
  return 0;
}

int analyse(const std::string& file, const std::string& onsetsPath) {
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  ofSoundPlayer p;
  p.loadFile(file, false);
  if (!p.loaded) {
    std::fprintf(stderr, "bench_rhythm: cannot play %s\n", file.c_str());
    return 1;
  }
  p.play();
  const uint64_t frames = static_cast<uint64_t>(p.lengthSamples * (OF_AUDIO_OUTPUT_RATE / p.internalFrequency));
  std::ofstream out(onsetsPath);
  ofOnset got[64];
  double spent = 0;
  float tempo = 0, confidence = 0;
  uint64_t heard = 0;
  for (int k = 1; heard < frames; ++k) {
    const uint64_t next = static_cast<uint64_t>(k) * OF_AUDIO_OUTPUT_RATE / 60;
    ofAudioSystemStep(soundEngine.system, nullptr, static_cast<int>(next - heard));
    heard = next;
    const double start = threadSeconds();
    const int n = ofSoundTakeOnsets(got, 64);
    tempo = ofSoundGetTempo(&confidence);
    ofSoundGetBeatPhase();
    spent += threadSeconds() - start;
    for (int i = 0; i < n; ++i) out << got[i].seconds << "\n";
  }
  std::printf("%.2f %.2f %.1f\n", tempo, confidence, spent / (heard / double(OF_AUDIO_OUTPUT_RATE)) * 1e6);
  ofSoundCloseEngine();
  return 0;
}

int fmeasure(const std::string& truthPath, const std::string& foundPath) {
  const std::vector<double> truth = readTimes(truthPath), found = readTimes(foundPath);
  std::vector<bool> used(found.size(), false);
  int hits = 0;
  for (double t : truth)
    for (size_t i = 0; i < found.size(); ++i)
      if (!used[i] && std::fabs(found[i] - t) <= 0.05) {
        used[i] = true;
        ++hits;
        break;
      }
  const double precision = found.empty() ? 0 : double(hits) / found.size();
  const double recall = truth.empty() ? 0 : double(hits) / truth.size();
  const double f = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
  std::printf("%.3f %.3f %.3f\n", f, precision, recall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "music" && argc == 3) return music(argv[2]);
  if (command == "analyse" && argc == 4) return analyse(argv[2], argv[3]);
  if (command == "fmeasure" && argc == 4) return fmeasure(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: bench_rhythm music OUT_DIR | analyse FILE ONSETS | fmeasure TRUTH FOUND\n");
  return 2;
}
