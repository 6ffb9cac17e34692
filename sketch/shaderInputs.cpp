/*
 * Turns the samples heard at one moment into the textures and numbers a shader reads. Each update
 * takes 2048 heard samples, windows them and runs one real FFT into bins; fillAnalyser and
 * fillSpectra both read those same bins, so they must run after the FFT. The log bands, tempo and
 * beat phase come from the framework's own analysis, and the kick level from lumetraKick. All
 * state lives in one heap object behind the class, holding the FFT plan, the window, the smoothed
 * histories and the OpenGL textures; the 1D textures are made on the first update, so update needs
 * a current context.
 */
#include "shaderInputs.h"

#include <GL/gl.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>

#include "kick.h"

namespace {
// A real input of 2048 gives 1025 complex bins; the 1D spectra read the first 1024 and the
// analyser row the first 512.
constexpr int fftSize = 2048;
constexpr float smoothing = 0.8f;               // the analyser's time constant, per frame
constexpr float minDb = -100.0f, maxDb = -30.0f;  // the analyser's byte range
constexpr double smoothedSeconds = 0.1;         // the 1D smoothed spectrum's time constant
// Passed to lumetraKick::through; the result is mapped to a level that falls linearly from 1 to 0.
constexpr double kickSeconds = 0.15;
// A Blackman window's mean: a full-scale sine gives about fftSize / 2 x this in its bin.
constexpr float blackmanGain = 0.42f;
}  // namespace

struct lumetraShaderInputsState {
  // Allocated with the state and freed in its destructor; the 0 asks kiss_fftr for a forward
  // transform.
  kiss_fftr_cfg plan = kiss_fftr_alloc(fftSize, 0, nullptr, nullptr);
  float window[fftSize];
  float wave[fftSize];
  float windowed[fftSize];
  kiss_fft_cpx bins[fftSize / 2 + 1];
  // Running average of each bin's magnitude, updated once per update rather than per second, so
  // its smoothing follows the frame count.
  float analyserSmoothed[fftSize / 2] = {};
  // Row 0 holds the latest magnitudes, row 1 their time-smoothed average and row 2 the running
  // integral of row 1 over heard seconds; all start at zero.
  float spectra[3][lumetraShaderInputs::fftBins] = {};
  // Two rows of 512 RGBA texels: the spectrum row first, then the waveform row.
  unsigned char analyserTexels[lumetraShaderInputs::analyserWidth * 2 * 4];
  unsigned char bandTexels[lumetraShaderInputs::bandCount * 4];
  ofTexture analyser, bands;
  // Zero until fillSpectra first creates them; both it and the destructor test element 0 to know
  // whether they exist.
  unsigned int spectrumTextures[3] = {};
  ofSpectrumOptions logBands;
  lumetraKick kick;
  double previous = -1;  // heard seconds of the previous update; -1 none
  float kickLevel = 0, tempo = 0, beatPhase = 0;

  lumetraShaderInputsState() {
    for (int n = 0; n < fftSize; ++n) {
      const double x = 2 * M_PI * n / fftSize;
      // Blackman window: n = 1024 gives x = π, so 0.42 + 0.5 + 0.08 = 1 at the centre, while n = 0
      // gives 0.42 - 0.5 + 0.08 = 0.
      window[n] = static_cast<float>(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));
    }
    logBands.bands = lumetraShaderInputs::bandCount;
    logBands.logFrequency = logBands.decibels = true;
  }
  ~lumetraShaderInputsState() {
    kiss_fftr_free(plan);
    // Textures are deleted only once made, so a state that never updated makes no GL call here.
    if (spectrumTextures[0]) glDeleteTextures(3, spectrumTextures);
  }
  lumetraShaderInputsState(const lumetraShaderInputsState&) = delete;
  lumetraShaderInputsState& operator=(const lumetraShaderInputsState&) = delete;
};

namespace {
// Writes an opaque grey texel, clamping unit to 0..1 and rounding to the nearest byte: 0.5 gives
// 128.
void grey(unsigned char* texel, float unit) {
  const auto v = static_cast<unsigned char>(std::clamp(unit, 0.0f, 1.0f) * 255.0f + 0.5f);
  texel[0] = texel[1] = texel[2] = v;
  texel[3] = 255;
}

// The analyser's two rows, from the FFT of the heard samples.
void fillAnalyser(lumetraShaderInputsState& s) {
  constexpr int width = lumetraShaderInputs::analyserWidth;
  for (int k = 0; k < fftSize / 2; ++k) {
    const float magnitude = std::hypot(s.bins[k].r, s.bins[k].i) / fftSize;
    s.analyserSmoothed[k] = smoothing * s.analyserSmoothed[k] + (1 - smoothing) * magnitude;
  }
  for (int k = 0; k < width; ++k) {
    // A zero average, as in silence, reads as minDb instead of taking the log of zero; for example
    // -65 dB gives floor(255 × 35 / 70) = 127.
    const float db = s.analyserSmoothed[k] > 0 ? 20 * std::log10(s.analyserSmoothed[k]) : minDb;
    // As bytes: floor(255 x (dB - min) / (max - min)), clamped.
    const float level = std::floor(255.0f * (db - minDb) / (maxDb - minDb));
    unsigned char* texel = &s.analyserTexels[k * 4];
    texel[0] = texel[1] = texel[2] = static_cast<unsigned char>(std::clamp(level, 0.0f, 255.0f));
    texel[3] = 255;
    // Maps a sample in -1..1 to a byte: silence gives 128, and 1 gives 256, which the clamp keeps
    // at 255.
    const float sample = std::floor(128.0f * (1.0f + s.wave[k]));
    texel = &s.analyserTexels[(width + k) * 4];
    texel[0] = texel[1] = texel[2] = static_cast<unsigned char>(std::clamp(sample, 0.0f, 255.0f));
    texel[3] = 255;
  }
  s.analyser.loadData(s.analyserTexels, width, 2);
}

void fillSpectra(lumetraShaderInputsState& s, double seconds) {
  // The fraction of the smoothed value kept: a 1/60 s step gives exp(-1/6) ≈ 0.85, and a first
  // update (0 seconds) keeps all of it and adds nothing to the integral.
  const float keep = static_cast<float>(std::exp(-seconds / smoothedSeconds));
  for (int k = 0; k < lumetraShaderInputs::fftBins; ++k) {
    // A full-scale sine leaves about fftSize / 2 × 0.42 in its bin, so × 2 / (fftSize × 0.42)
    // brings it to about 1.
    const float magnitude = std::hypot(s.bins[k].r, s.bins[k].i) * 2 / (fftSize * blackmanGain);
    s.spectra[0][k] = magnitude;
    s.spectra[1][k] = keep * s.spectra[1][k] + (1 - keep) * magnitude;
    // Integrates the smoothed magnitude, not the raw one; since both factors are never negative,
    // this row never decreases.
    s.spectra[2][k] += s.spectra[1][k] * static_cast<float>(seconds);
  }
  // Made on the first call in the current context as single-channel float textures with linear
  // filtering and clamped edges; later calls only replace their contents.
  if (!s.spectrumTextures[0]) {
    glGenTextures(3, s.spectrumTextures);
    for (unsigned int texture : s.spectrumTextures) {
      glBindTexture(GL_TEXTURE_1D, texture);
      glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexImage1D(GL_TEXTURE_1D, 0, GL_R32F, lumetraShaderInputs::fftBins, 0, GL_RED, GL_FLOAT, nullptr);
    }
  }
  for (int i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_1D, s.spectrumTextures[i]);
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, lumetraShaderInputs::fftBins, GL_RED, GL_FLOAT, s.spectra[i]);
  }
  // Leaves no 1D texture bound, so later 1D texture calls cannot alter the last spectrum.
  glBindTexture(GL_TEXTURE_1D, 0);
}
}  // namespace

lumetraShaderInputs::lumetraShaderInputs() : state(new lumetraShaderInputsState()) {}
lumetraShaderInputs::~lumetraShaderInputs() = default;

void lumetraShaderInputs::update(double now) {
  lumetraShaderInputsState& s = *state;
  // Heard seconds since the last update; 0 on the first update and whenever heard time went
  // backwards, so smoothing and integration never take a negative step.
  const double seconds = s.previous < 0 ? 0 : std::max(0.0, now - s.previous);
  s.previous = now;
  // The same 2048 samples feed both the FFT and the analyser's waveform row.
  ofSoundGetWave(s.wave, fftSize);
  for (int n = 0; n < fftSize; ++n) s.windowed[n] = s.wave[n] * s.window[n];
  kiss_fftr(s.plan, s.windowed, s.bins);
  fillAnalyser(s);
  fillSpectra(s, seconds);
  const float* levels = ofSoundGetSpectrum(s.logBands);
  for (int b = 0; b < bandCount; ++b) grey(&s.bandTexels[b * 4], levels[b]);
  s.bands.loadData(s.bandTexels, bandCount, 1);
  // The kick is followed first and then measured at now: an x in [0, 1) gives 1 - x (0.4 gives
  // 0.6), and any other x, negatives included, gives 0.
  s.kick.follow();
  const double x = s.kick.through(now, kickSeconds);
  s.kickLevel = x >= 0 && x < 1 ? static_cast<float>(1 - x) : 0.0f;
  s.tempo = ofSoundGetTempo();
  s.beatPhase = ofSoundGetBeatPhase();
}

const ofTexture& lumetraShaderInputs::analyser() const { return state->analyser; }

const ofTexture& lumetraShaderInputs::bands() const { return state->bands; }

// which is 0, 1 or 2; the name is 0 until the first update has made the textures.
unsigned int lumetraShaderInputs::spectrum(int which) const { return state->spectrumTextures[which]; }

float lumetraShaderInputs::kick() const { return state->kickLevel; }

float lumetraShaderInputs::tempo() const { return state->tempo; }

float lumetraShaderInputs::beatPhase() const { return state->beatPhase; }
