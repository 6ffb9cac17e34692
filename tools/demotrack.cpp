// Writes the demo track: about a minute of synthesised music (kick, bass line, hi-hats, chords
// and an arpeggio) as a 16-bit stereo 44.1 kHz WAV file, so that low, middle and high spectrum
// bands all move. Usage: lumetra_demo_track OUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
constexpr int rate = 44100;
constexpr double bpm = 120;
constexpr int bars = 30;  // 4 beats a bar: one minute
constexpr double pi = 3.14159265358979323846;

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct Noise {
  uint32_t state = 0x12345678u;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state / 2147483648.0 - 1.0;
  }
};

// A few odd and even harmonics: a soft saw that shows in several neighbouring bands.
double softSaw(double phase) {
  double v = 0;
  for (int h = 1; h <= 6; ++h) v += std::sin(2 * pi * h * phase) / h;
  return v * 0.5;
}

void writeLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc((v >> (8 * i)) & 0xFF, f);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
    return 2;
  }
  const double beat = 60.0 / bpm;
  const int frames = static_cast<int>(bars * 4 * beat * rate);
  // A minor, F major, C major, G major: roots and triads (MIDI notes).
  const int roots[4] = {45, 41, 48, 43};
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
  const int arpeggio[8] = {0, 1, 2, 1, 0, 2, 1, 2};

  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
  Noise noise;
  double hatHigh = 0, previousNoise = 0;
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    const double beats = t / beat;
    const int bar = static_cast<int>(beats / 4);
    const int chord = bar % 4;
    const double inBeat = beats - std::floor(beats);                   // 0..1 within a beat
    const double inEighth = beats * 2 - std::floor(beats * 2);         // 0..1 within an eighth
    const double inSixteenth = beats * 4 - std::floor(beats * 4);
    const double sinceBeat = inBeat * beat, sinceEighth = inEighth * beat / 2;

    // Kick on every beat: a falling sine.
    const double kickHz = 50 + 100 * std::exp(-sinceBeat * 30);
    const double kick = std::sin(2 * pi * kickHz * sinceBeat) * std::exp(-sinceBeat * 9);

    // Bass on eighths, the root and its octave in turn.
    const int eighth = static_cast<int>(beats * 2);
    const double bassHz = noteHz(roots[chord] - 12 + (eighth % 2 ? 12 : 0));
    const double bass = softSaw(bassHz * t) * std::exp(-sinceEighth * 6) * 0.6;

    // Hi-hats on sixteenths, accented off the beat: high-passed noise.
    const double white = noise.next();
    hatHigh = white - previousNoise;
    previousNoise = white;
    const double hatAccent = (static_cast<int>(beats * 4) % 2) ? 0.5 : 0.25;
    const double hat = hatHigh * std::exp(-inSixteenth * beat / 4 * 60) * hatAccent;

    // Chords held for the bar, swelling with each beat; an arpeggio above them.
    double pad = 0;
    for (int note : chords[chord]) pad += softSaw(noteHz(note) * t);
    pad *= 0.12 * (0.6 + 0.4 * std::exp(-sinceBeat * 2));
    const int step = static_cast<int>(beats * 4) % 8;
    const double lead = std::sin(2 * pi * noteHz(chords[chord][arpeggio[step]] + 24) * t) *
                        std::exp(-inSixteenth * beat / 4 * 12) * 0.25;

    // Fade in and out over two seconds.
    const double end = static_cast<double>(frames) / rate;
    const double fade = std::fmin(1.0, std::fmin(t / 2.0, (end - t) / 2.0));
    const double mid = (kick * 0.8 + bass + pad) * fade;
    const double left = std::tanh(mid + (hat * 1.2 + lead * 0.8) * fade) * 0.8;
    const double right = std::tanh(mid + (hat * 0.8 + lead * 1.2) * fade) * 0.8;
    samples[2 * n] = static_cast<int16_t>(std::lround(left * 32767));
    samples[2 * n + 1] = static_cast<int16_t>(std::lround(right * 32767));
  }

  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::fputs("RIFF", f);
  writeLe(f, 36 + dataBytes, 4);
  std::fputs("WAVEfmt ", f);
  writeLe(f, 16, 4);
  writeLe(f, 1, 2);  // PCM
  writeLe(f, 2, 2);  // channels
  writeLe(f, rate, 4);
  writeLe(f, rate * 4, 4);
  writeLe(f, 4, 2);
  writeLe(f, 16, 2);
  std::fputs("data", f);
  writeLe(f, dataBytes, 4);
  for (int16_t s : samples) writeLe(f, static_cast<uint16_t>(s), 2);
  const bool ok = std::fclose(f) == 0;
  return ok ? 0 : 1;
}
