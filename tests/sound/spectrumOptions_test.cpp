#include "sound/spectrumOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/sound_files.h"

namespace {
std::vector<float> read(const ofSpectrumOptions& o) {
  const float* p = ofSoundGetSpectrum(o);
  return std::vector<float>(p, p + o.bands);
}

ofSpectrumOptions logBands(bool decibels) {
  ofSpectrumOptions o;
  o.logFrequency = true;
  o.decibels = decibels;
  return o;
}

// The log band that holds hz.
int logBandOf(const ofSpectrumOptions& o, double hz) {
  return static_cast<int>(std::floor(o.bands * std::log(hz / o.minHz) / std::log(double(o.maxHz) / o.minHz)));
}

double mapped(double amplitude, const ofSpectrumOptions& o) {
  return std::min(1.0, std::max(0.0, (20 * std::log10(amplitude) - o.floorDb) / (o.ceilingDb - o.floorDb)));
}

// What a bin reads of a sine `d` bins away from its centre, under the engine's Hann window.
double hannGain(double d) { return d == 0 ? 1 : std::sin(M_PI * d) / (M_PI * d * (1 - d * d)); }

size_t loudest(const std::vector<float>& v) { return std::max_element(v.begin(), v.end()) - v.begin(); }
}  // namespace

class SpectrumOptions : public SteppedSound {};

TEST_F(SpectrumOptions, LinearLevelsAreThoseOfTheBandCountCall) {
  ofSoundPlayer p;
  p.loadFile(files.synth("noise.wav", "pinknoise", 48000, 2, 48000), false);
  p.play();
  step(20000);
  const ofSpectrumOptions defaults;
  EXPECT_EQ(defaults.bands, 128);
  for (int bands : {128, 100, 63, 1, 8192}) {
    ofSpectrumOptions o;
    o.bands = bands;
    const std::vector<float> options = read(o);
    const float* plain = ofSoundGetSpectrum(bands);
    for (int k = 0; k < bands; ++k) ASSERT_EQ(options[k], plain[k]) << bands << " bands, band " << k;
    EXPECT_GT(*std::max_element(options.begin(), options.end()), 0.0f) << bands;
  }
}

TEST_F(SpectrumOptions, SineReadsItsAmplitudeInTheBandThatHoldsIt) {
  const double amplitude = 0.1;  // -20 dB
  struct Tone {
    bool log;
    double hz;
    double offset;  // from the nearest bin centre of the analysis that reads it, in bins
  };
  // Linear: bins of 187.5 Hz. Log: bins of 46.875 Hz above 932 Hz and of 11.71875 Hz in the bass.
  const Tone tones[] = {{false, 1500, 0},       {false, 1556.25, 0.3}, {true, 1500, 0},
                        {true, 1514.0625, 0.3}, {true, 93.75, 0},      {true, 97.265625, 0.3}};
  for (const Tone& t : tones) {
    ofSoundPlayer p;
    p.loadFile(files.sine("tone.wav", t.hz, 48000, 1, 48000, amplitude), false);
    p.play();
    step(16384);
    for (bool decibels : {false, true}) {
      ofSpectrumOptions o;
      o.logFrequency = t.log;
      o.decibels = decibels;
      const std::vector<float> bands = read(o);
      const int band = t.log ? logBandOf(o, t.hz) : static_cast<int>(std::lround(t.hz / 187.5));
      // Without decibels the linear bands are levels of what the bin reads; the others read the sine.
      const double expected = decibels ? mapped(amplitude, o)
                              : t.log  ? amplitude
                                       : 20 * std::log10(1 + amplitude * hannGain(t.offset));
      const std::string what = std::string(t.log ? "log" : "linear") + (decibels ? " dB " : " ") +
                               std::to_string(t.hz) + " Hz, band " + std::to_string(band);
      EXPECT_NEAR(bands[band], expected, decibels ? 0.005 : 0.002) << what;
      EXPECT_EQ(loudest(bands), static_cast<size_t>(band)) << what;
    }
    p.stop();
    step(16384);  // the next tone starts from silence
  }
}

TEST_F(SpectrumOptions, SlowSweepLiftsEveryLogBandInTurn) {
  const ofSpectrumOptions o = logBands(true);
  const double amplitude = 0.1;
  const int seconds = 24, stepFrames = 512;
  ofSoundPlayer p;
  p.loadFile(files.synth("sweep.wav", "sine 28/17500", 48000, 1, seconds * 48000L, amplitude), false);
  p.play();
  std::vector<float> best(o.bands, 0.0f);
  std::vector<int> when(o.bands, -1);  // the read at which each band was highest
  for (int r = 0; r * stepFrames < seconds * 48000; ++r) {
    step(stepFrames);
    const float* b = ofSoundGetSpectrum(o);
    for (int i = 0; i < o.bands; ++i)
      if (b[i] > best[i]) {
        best[i] = b[i];
        when[i] = r;
      }
  }
  // The analyses of the bass look further back than those of the treble (up to 32 ms, 3 reads).
  for (int i = 0; i < o.bands; ++i) {
    EXPECT_GT(best[i], mapped(amplitude, o) - 0.05) << "band " << i;
    if (i > 0) {
      EXPECT_GT(when[i], when[i - 1] - 3) << "band " << i;
    }
  }
}

TEST_F(SpectrumOptions, SmoothingFollowsHeardTimeNotCalls) {
  ofSpectrumOptions dB = logBands(true);
  dB.releaseMs = 300;
  ofSpectrumOptions levels;
  levels.attackMs = 40;
  levels.releaseMs = 300;
  const ofSpectrumOptions sets[] = {dB, levels};
  const std::string tone = files.sine("tone.wav", 1500, 48000, 1, 48000, 0.5);  // 1 s, then silence
  // Reads every option set readsPerSecond times a second for 2 s; keeps the reads at every
  // sixth of a second (times both rates reach).
  const auto run = [&](int readsPerSecond) {
    std::vector<std::vector<float>> kept;
    ofSoundStartEngine();
    ofSoundPlayer p;
    p.loadFile(tone, false);
    p.play();
    for (const ofSpectrumOptions& o : sets) kept.push_back(read(o));
    uint64_t heard = 0;
    for (int k = 1; k <= 2 * readsPerSecond; ++k) {
      const uint64_t next = uint64_t(k) * 48000 / readsPerSecond;
      step(static_cast<int>(next - heard));
      heard = next;
      for (const ofSpectrumOptions& o : sets) {
        const std::vector<float> bands = read(o);
        if (k * 6 % readsPerSecond == 0) kept.push_back(bands);
      }
    }
    ofSoundCloseEngine();  // the next run starts afresh on a new engine
    return kept;
  };
  const std::vector<std::vector<float>> slow = run(30), fast = run(144);
  ASSERT_EQ(slow.size(), fast.size());
  for (size_t r = 0; r < slow.size(); ++r)
    for (size_t i = 0; i < slow[r].size(); ++i)
      ASSERT_NEAR(slow[r][i], fast[r][i], 1e-5) << "read " << r << " band " << i;
  // Silence at the start, the tone at 1 s, a smooth fall after it: 0.5 s later
  // exp(-(0.5 s - the window's lag) / 0.3 s) of it.
  const int logBand = logBandOf(dB, 1500), linearBand = 8;
  const auto at = [&](double seconds, int set) { return slow[static_cast<size_t>(seconds * 6) * 2 + set]; };
  EXPECT_EQ(at(0, 0)[logBand], 0.0f);
  EXPECT_EQ(at(0, 1)[linearBand], 0.0f);
  EXPECT_NEAR(at(1, 0)[logBand], 1.0, 1e-3);
  EXPECT_NEAR(at(1, 1)[linearBand], 20 * std::log10(1.5), 0.01);
  EXPECT_NEAR(at(1.5, 0)[logBand], std::exp(-0.49 / 0.3), 0.03);
  EXPECT_NEAR(at(1.5, 1)[linearBand] / (20 * std::log10(1.5)), std::exp(-0.497 / 0.3), 0.03);
}

TEST_F(SpectrumOptions, BadOptionsGiveOneErrorLineAndZeros) {
  struct Case {
    ofSpectrumOptions options;
    const char* line;  // "" for options that are fine
  };
  const auto with = [](auto change) {
    ofSpectrumOptions o = logBands(true);
    change(o);
    return o;
  };
  const Case cases[] = {
      {with([](ofSpectrumOptions& o) { o.bands = 0; }),
       "OF_ERROR: ofSoundGetSpectrum: you've asked for 0 bands, the options allow 1 to 8192\n"},
      {with([](ofSpectrumOptions& o) { o.bands = 8193; }),
       "OF_ERROR: ofSoundGetSpectrum: you've asked for 8193 bands, the options allow 1 to 8192\n"},
      {with([](ofSpectrumOptions& o) { o.minHz = 0; }),
       "OF_ERROR: ofSoundGetSpectrum: bad frequency range 0 to 16000 Hz, it must lie above 0 and up to 24000 Hz\n"},
      {with([](ofSpectrumOptions& o) { o.minHz = 100, o.maxHz = 50; }),
       "OF_ERROR: ofSoundGetSpectrum: bad frequency range 100 to 50 Hz, the minimum is not below the maximum\n"},
      {with([](ofSpectrumOptions& o) { o.minHz = 400, o.maxHz = 400; }),
       "OF_ERROR: ofSoundGetSpectrum: bad frequency range 400 to 400 Hz, the minimum is not below the maximum\n"},
      {with([](ofSpectrumOptions& o) { o.maxHz = 30000; }),
       "OF_ERROR: ofSoundGetSpectrum: bad frequency range 30 to 30000 Hz, it must lie above 0 and up to "
       "24000 Hz\n"},
      {with([](ofSpectrumOptions& o) { o.maxHz = NAN; }),
       "OF_ERROR: ofSoundGetSpectrum: bad frequency range 30 to nan Hz, it must lie above 0 and up to 24000 Hz\n"},
      {with([](ofSpectrumOptions& o) { o.floorDb = -10; }),
       "OF_ERROR: ofSoundGetSpectrum: bad decibel range -10 to -10 dB, the floor must be below the "
       "ceiling\n"},
      {with([](ofSpectrumOptions& o) { o.releaseMs = -1; }),
       "OF_ERROR: ofSoundGetSpectrum: bad smoothing times 0 and -1 ms, they must be 0 or more\n"},
      // Linear bands have no frequency range to check.
      {with([](ofSpectrumOptions& o) { o.logFrequency = false, o.minHz = 0; }), ""},
  };
  ofSoundPlayer p;
  p.loadFile(files.synth("noise.wav", "pinknoise", 48000, 1, 48000), false);
  p.play();
  step(8192);
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const float* bands = ofSoundGetSpectrum(c.options);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    if (*c.line) {
      for (int k = 0; k < OF_SOUND_SPECTRUM_MAX; ++k) ASSERT_EQ(bands[k], 0.0f) << c.line;
    } else {
      EXPECT_GT(bands[1], 0.0f);
    }
  }
}

TEST_F(SpectrumOptions, EngineReadsAnEarlierWindowOfTheHistory) {
  ofSoundPlayer p;
  p.loadFile(files.synth("noise.wav", "pinknoise", 48000, 1, 96000), false);
  p.play();
  step(10000);
  const std::vector<float> then = raw(1024);
  uint64_t heard = 0;
  ofAudioSystemGetHeardFrames(soundEngine.system, &heard);
  EXPECT_EQ(heard, 10000u);
  step(30000);
  std::vector<float> again(1024), latest(1024);
  ASSERT_EQ(ofAudioSystemGetSpectrumAt(soundEngine.system, again.data(), 1024, 10000), OF_AUDIO_OK);
  EXPECT_EQ(again, then);
  // Past the latest frame heard: the latest window.
  ASSERT_EQ(ofAudioSystemGetSpectrumAt(soundEngine.system, latest.data(), 1024, 1u << 30), OF_AUDIO_OK);
  EXPECT_EQ(latest, raw(1024));
  step(OF_AUDIO_SPECTRUM_REACH);
  EXPECT_EQ(ofAudioSystemGetSpectrumAt(soundEngine.system, again.data(), 1024, 10000), OF_AUDIO_ERR_ARGUMENT);
}
