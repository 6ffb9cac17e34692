/*
 * Checks the spectrum arithmetic and the spectrum and wave reads. The plain tests pass raw
 * analysis values through ofSoundBandsFromRaw, which turns each value into a decibel level and
 * folds the levels into the requested bands. The SteppedSound tests play synthesised files on a
 * stepped engine and read ofSoundGetSpectrum and ofSoundGetWave, checking band-count limits, error
 * lines captured from stdout, silence, where a tone lands and the order of the wave history.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/spectrum.h"
#include "support/sound_files.h"

namespace {
// Levels and bands of raw values through the same arithmetic as ofSoundGetSpectrum.
struct Folded {
  std::vector<float> levels, bands;
};
// Levels gets one slot per raw value. Bands spans the full OF_SOUND_SPECTRUM_MAX and starts at
// zero, so any band past nBands that the fold does not write reads 0.
Folded fold(const std::vector<float>& raw, int nBands) {
  Folded f{std::vector<float>(raw.size()), std::vector<float>(OF_SOUND_SPECTRUM_MAX, 0.0f)};
  ofSoundBandsFromRaw(raw.data(), static_cast<int>(raw.size()), nBands, f.levels.data(), f.bands.data());
  return f;
}
// The level the fold gives one raw value, 20 log10(1 + raw): raw 0.1 gives 0.8279 dB and raw 1
// gives 6.0206.
float level(float raw) { return static_cast<float>(20 * std::log10(double(1.0f + raw))); }

// Stores the spectrum pointer in *result and returns what the call printed, so a test can check
// the error line and the returned bands together.
std::string captured(float** result, int n) {
  testing::internal::CaptureStdout();
  *result = ofSoundGetSpectrum(n);
  return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(SpectrumBands, DirectPathReturnsLevelsUnclamped) {
  const float raws[] = {0, 0.001f, 0.01f, 0.1f, 0.25f, 0.5f, 1.0f};
  // With 128 raw values and 128 bands, each band is just its own level. Values above 1, such as
  // 6.02 for raw 1, stay as they are.
  const float bands[] = {0, 0.0086820f, 0.0864274f, 0.8278539f, 1.9382002f, 3.5218251f, 6.0205998f};
  std::vector<float> raw(128, 0.0f);
  for (int i = 0; i < 7; ++i) raw[i] = raws[i];
  const Folded f = fold(raw, 128);
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(f.bands[i], bands[i], 5e-7) << raws[i];
  EXPECT_EQ(f.bands[128], 0.0f);
}

TEST(SpectrumBands, ThirtyTwoBandsFoldPairsAndBandZeroTakesLevelZero) {
  std::vector<float> raw(64, 0.0f);
  const float first[] = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f};
  for (int i = 0; i < 5; ++i) raw[i] = first[i];
  raw[63] = 0.06f;
  const Folded f = fold(raw, 32);
  const float levels[] = {0.086427f, 0.172003f, 0.256744f, 0.340666f, 0.423786f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(f.levels[i], levels[i], 1e-6);
  EXPECT_NEAR(f.levels[63], 0.506117f, 1e-6);
  // i == bandEnd at i = 2: all of level 2 goes to band 0.
  EXPECT_NEAR(f.bands[0], 0.257587f, 1e-6);
  // Band 1 then averages levels 3 and 4: (0.340666 + 0.423786) / 2 = 0.382226. Band 0 is likewise
  // levels 0 to 2 summed and halved, and band 31's 0.253058 is half of level 63.
  EXPECT_NEAR(f.bands[1], 0.382226f, 1e-6);
  for (int k = 2; k < 31; ++k) EXPECT_EQ(f.bands[k], 0.0f) << k;
  EXPECT_NEAR(f.bands[31], 0.253058f, 1e-6);
}

TEST(SpectrumBands, HundredBandsShareLevelsByOverlap) {
  std::vector<float> raw(128);
  for (int i = 0; i < 128; ++i) raw[i] = 0.0005f * (i + 1);
  const Folded f = fold(raw, 100);
  const std::vector<float>& L = f.levels;
  // 128 levels over 100 bands give each band a width of 1.28 levels. Band 0 takes levels 0 and 1
  // whole plus 0.28 of level 2, and every band divides by 1.28.
  EXPECT_NEAR(f.bands[0], (L[0] + L[1] + 0.28 * L[2]) / 1.28, 1e-6);
  EXPECT_NEAR(f.bands[1], (0.72 * L[2] + 0.56 * L[3]) / 1.28, 1e-6);
  EXPECT_NEAR(f.bands[2], (0.44 * L[3] + 0.84 * L[4]) / 1.28, 1e-6);
  EXPECT_NEAR(f.bands[98], (0.56 * L[126] + 0.72 * L[127]) / 1.28, 1e-6);
  EXPECT_NEAR(f.bands[99], 0.28 * L[127] / 1.28, 1e-6);
}

TEST(SpectrumBands, EdgeBandsCarryUnequalWeightAndFoldsAreCapped) {
  // Equal raw values still give unequal edge bands on either side of the middle band's plain
  // level, 0.0864274.
  const Folded three = fold(std::vector<float>(64, 0.01f), 3);
  EXPECT_NEAR(three.bands[0], 0.0904787f, 1e-6);
  EXPECT_NEAR(three.bands[1], 0.0864274f, 1e-6);
  EXPECT_NEAR(three.bands[2], 0.0823761f, 1e-6);

  std::vector<float> raw(64);
  double sum = 0;
  for (int i = 0; i < 64; ++i) {
    raw[i] = 0.002f * i;
    sum += level(raw[i]);
  }
  EXPECT_NEAR(fold(raw, 1).bands[0], sum / 64, 1e-6);  // one band: the mean

  // Folding 256 values of raw 1 into 129 bands caps each band at 1. The direct 64-of-64 read below
  // keeps 6.02.
  const Folded loud = fold(std::vector<float>(256, 1.0f), 129);
  for (int k = 0; k < 129; ++k) EXPECT_EQ(loud.bands[k], 1.0f) << k;
  const Folded full = fold(std::vector<float>(64, 1.0f), 64);
  EXPECT_NEAR(full.bands[5], 6.0205998f, 1e-6);  // direct: not capped
  const Folded silent = fold(std::vector<float>(256, 0.0f), 129);
  for (int k = 0; k < 129; ++k) EXPECT_EQ(silent.bands[k], 0.0f);
}

class Spectrum : public SteppedSound {};

TEST_F(Spectrum, BandCountLimitsAndMessages) {
  float* result = nullptr;
  // Zero or negative counts print an error and leave every band zero. Counts over 8192 print a
  // line and read 8192 bands, and 8192 itself prints nothing.
  EXPECT_EQ(captured(&result, 0), "OF_ERROR: error in ofSoundSpectrum, you've asked for 0 bands, minimum is 1\n");
  EXPECT_EQ(captured(&result, -5),
            "OF_ERROR: error in ofSoundSpectrum, you've asked for -5 bands, minimum is 1\n");
  for (int i = 0; i < OF_SOUND_SPECTRUM_MAX; ++i) ASSERT_EQ(result[i], 0.0f);
  EXPECT_EQ(captured(&result, 9000),
            "OF_ERROR: error in ofSoundGetSpectrum, the maximum number of bands is 8192 - you asked "
            "for 9000 we will return 8192\n");
  EXPECT_EQ(captured(&result, 8192), "");
  EXPECT_TRUE(soundEngine.initialised);
}

TEST_F(Spectrum, SilenceReadsZeroOnBothPathsAndThePointerIsShared) {
  ofSoundStartEngine();
  step(4096);
  float* a = ofSoundGetSpectrum(128);
  for (int i = 0; i < OF_SOUND_SPECTRUM_MAX; ++i) ASSERT_EQ(a[i], 0.0f) << i;
  float* b = ofSoundGetSpectrum(63);
  // Both counts return the same buffer, so each call overwrites what an earlier pointer shows.
  EXPECT_EQ(a, b);
  for (int i = 0; i < OF_SOUND_SPECTRUM_MAX; ++i) ASSERT_EQ(b[i], 0.0f) << i;
}

TEST_F(Spectrum, MusicThroughEveryPath) {
  // A 1500 Hz tone: bin 8 of 128 values, bin 4 of 64, bin 16 of 256.
  ofSoundPlayer p;
  // At 48000 Hz, 128 values make bins of 187.5 Hz, so 1500 Hz falls in bin 8. The 8192-band read
  // expects it at 8 × 64 = 512.
  p.loadFile(files.sine("a.wav", 1500, 48000, 1, 48000), false);
  p.play();
  step(16384);
  float* s = ofSoundGetSpectrum(128);
  EXPECT_NEAR(s[8], level(0.5f), 0.05);
  EXPECT_EQ(s[128], 0.0f);
  s = ofSoundGetSpectrum(64);
  EXPECT_NEAR(s[4], level(0.5f), 0.05);
  EXPECT_EQ(s[64], 0.0f);
  // 129 bands fold 256 values; the second call leaves only its own bands.
  s = ofSoundGetSpectrum(129);
  for (int k = 0; k < 129; ++k) EXPECT_LE(s[k], 1.0f);
  EXPECT_GT(s[8], 0.5f);
  for (int k = 129; k < OF_SOUND_SPECTRUM_MAX; ++k) ASSERT_EQ(s[k], 0.0f);
  s = ofSoundGetSpectrum(8192);
  EXPECT_NEAR(s[8 * 64], level(0.5f), 0.05);
}

TEST_F(Spectrum, TheWaveIsTheLatestFramesHeardOldestFirst) {
  // 1000 Hz at 0.5: 48 frames a period, starting at 0 on the first frame heard.
  ofSoundPlayer p;
  p.loadFile(files.sine("w.wav", 1000, 48000, 1, 48000), false);
  p.play();
  step(4800);
  // 2.0 lies outside the sine's range, so any slot the call fails to write shows up.
  std::vector<float> wave(4096, 2.0f);
  ASSERT_EQ(ofSoundGetWave(wave.data(), 4096), 4096);
  // Frames 704 .. 4799: frame f is 0.5 sin(2 pi f / 48).
  for (int j = 0; j < 4096; ++j)
    ASSERT_NEAR(wave[j], 0.5 * std::sin(2 * M_PI * (704 + j) / 48.0), 2e-3) << j;
  std::vector<float> early(8192, 2.0f);
  ASSERT_EQ(ofSoundGetWave(early.data(), 8192), 8192);
  // Only 4800 frames have been heard, so the first 8192 - 4800 = 3392 slots hold silence.
  for (int j = 0; j < 8192 - 4800; ++j) ASSERT_EQ(early[j], 0.0f) << "before the first frame: silence";
  testing::internal::CaptureStdout();
  // Counts outside 1 to 16384 return 0 and each print one line.
  EXPECT_EQ(ofSoundGetWave(wave.data(), 0), 0);
  EXPECT_EQ(ofSoundGetWave(wave.data(), 16385), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OF_ERROR: ofSoundGetWave: 0 frames asked for (1 to 16384)\n"
            "OF_ERROR: ofSoundGetWave: 16385 frames asked for (1 to 16384)\n");
}
