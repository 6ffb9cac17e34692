#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "sound/player.h"
#include "support/sound_files.h"

namespace {

constexpr double outputRate = 48000;

// A sine as 32-bit float samples, so that the source adds no 16-bit quantisation noise; played
// as a stream, which keeps float samples.
std::string floatSine(const SoundFiles& files, const std::string& name, double hz, int rate, long frames) {
  const std::string out = files.path(name);
  char cmd[512];
  std::snprintf(cmd, sizeof cmd, "sox -D -r %d -c 1 -n -e floating-point -b 32 '%s' synth %lds sine %g vol 0.5",
                rate, out.c_str(), frames, hz);
  SoundFiles::run(cmd);
  return out;
}

std::vector<double> left(const std::vector<float>& stereo, size_t from, size_t frames) {
  std::vector<double> out(frames);
  for (size_t f = 0; f < frames; ++f) out[f] = stereo[2 * (from + f)];
  return out;
}

// The residual after the best-fitting sine of frequency hz (plus offset) is taken out, against the
// signal, in dB: THD+N.
double thdPlusNoiseDb(const std::vector<double>& x, double hz) {
  double ss = 0, cc = 0, sc = 0, sx = 0, cx = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double s = std::sin(2 * M_PI * hz * n / outputRate), c = std::cos(2 * M_PI * hz * n / outputRate);
    ss += s * s, cc += c * c, sc += s * c, sx += s * x[n], cx += c * x[n];
  }
  const double det = ss * cc - sc * sc;
  const double a = (sx * cc - cx * sc) / det, b = (cx * ss - sx * sc) / det;
  double signal = 0, residual = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double fit = a * std::sin(2 * M_PI * hz * n / outputRate) + b * std::cos(2 * M_PI * hz * n / outputRate);
    signal += fit * fit;
    residual += (x[n] - fit) * (x[n] - fit);
  }
  return 10 * std::log10(residual / signal);
}

// Levels in dB (relative to the loudest bin) of a Blackman-Harris windowed DFT of x.
std::vector<double> spectrumDb(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> w(n);
  for (size_t k = 0; k < n; ++k) {
    const double t = 2 * M_PI * k / n;
    const double window = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    w[k] = x[k] * window;
  }
  std::vector<double> level(n / 2);
  double loudest = 0;
  for (size_t bin = 0; bin < n / 2; ++bin) {
    std::complex<double> sum = 0;
    for (size_t k = 0; k < n; ++k) sum += w[k] * std::polar(1.0, -2 * M_PI * double((bin * k) % n) / n);
    level[bin] = std::abs(sum);
    loudest = std::max(loudest, level[bin]);
  }
  for (double& l : level) l = 20 * std::log10(l / loudest + 1e-300);
  return level;
}

class Resampling : public SteppedSound {};

// Half a second of silence, then a tone: resampled from 44.1 kHz, the tone is heard half a second
// in, as it is at 48 kHz, not later by the converter's delay; and it has all its frames.
TEST_F(Resampling, AResampledToneStartsWhenItShouldAndLastsItsLength) {
  for (bool streamed : {false, true}) {
    ofSoundPlayer p;
    p.loadFile(files.sine("late.wav", 1000, 44100, 1, 44100, 0.5, "pad 22050s"), streamed);
    ASSERT_EQ(p.lengthSamples, 66150u);
    p.play();
    const std::vector<float> out = step(72100);
    size_t first = 0, last = 0;
    for (size_t f = 0; f < out.size() / 2; ++f)
      if (std::fabs(out[2 * f]) > 0.1) {
        if (!first) first = f;
        last = f;
      }
    EXPECT_NEAR(double(first), 24002, 3) << streamed;
    EXPECT_NEAR(double(last), 72000, 4) << streamed;
    EXPECT_FALSE(p.isPlaying()) << streamed;
  }
}

TEST_F(Resampling, AResampledSineKeepsItsResidualBelowMinus100Db) {
  for (int rate : {44100, 22050, 96000}) {
    ofSoundPlayer p;
    p.loadFile(floatSine(files, "sine.wav", 1000, rate, rate * 2), true);
    ASSERT_TRUE(p.loaded);
    p.play();
    step(4800);  // past the start
    const double db = thdPlusNoiseDb(left(step(16384), 0, 16384), 1000);
    EXPECT_LT(db, -100) << rate;
    std::printf("THD+N of a 1 kHz sine from %d Hz: %.1f dB\n", rate, db);
  }
}

TEST_F(Resampling, A20KHzToneAt44100LeavesNoImage) {
  ofSoundPlayer p;
  p.loadFile(floatSine(files, "tone.wav", 20000, 44100, 44100), true);
  p.play();
  step(4800);
  const std::vector<double> db = spectrumDb(left(step(4096), 0, 4096));
  const double binHz = outputRate / 4096;
  double worst = -400, worstHz = 0;
  for (size_t bin = 0; bin < db.size(); ++bin) {
    const double hz = bin * binHz;
    if (std::fabs(hz - 20000) < 8 * binHz) continue;  // the tone and its window's main lobe
    if (db[bin] > worst) worst = db[bin], worstHz = hz;
  }
  EXPECT_LT(worst, -90) << "at " << worstHz << " Hz";
  std::printf("loudest other than the 20 kHz tone: %.1f dB at %.0f Hz\n", worst, worstHz);
}

// A 1 kHz sine changes speed between two blocks of the mixer, from passing through (48 kHz at
// speed 1) and from resampled (44.1 kHz): the output moves from one sine to the other without a
// jump, and once the crossfade is over it is the new sine, at the new speed.
TEST_F(Resampling, ASpeedChangeCrossfadesWithoutAJump) {
  struct Case {
    int rate;
    float speed;
  } cases[] = {{48000, 1.5f}, {44100, 1.25f}, {44100, 0.5f}, {48000, 0.75f}};
  for (const Case& c : cases) {
    ofSoundPlayer p;
    p.loadFile(floatSine(files, "sine.wav", 1000, c.rate, c.rate * 2), true);
    p.play();
    const std::vector<float> before = step(1500);  // ends in the middle of a mixer block
    unsigned at = 0, later = 0;
    ofAudioChannelGetPosition(p.channel, &at, OF_AUDIO_UNIT_FRAMES);
    p.setSpeed(c.speed);
    const std::vector<float> after = step(9600);
    ofAudioChannelGetPosition(p.channel, &later, OF_AUDIO_UNIT_FRAMES);

    std::vector<double> x = left(before, 0, 1500);
    const std::vector<double> rest = left(after, 0, 9600);
    x.insert(x.end(), rest.begin(), rest.end());
    // No step larger than the faster sine's steepest, plus what the crossfade's weights add.
    const double fastest = 1000 * std::max(1.0f, c.speed);
    const double limit = 1.05 * (0.5 * 2 * M_PI * fastest / outputRate + 2 * 0.5 / 256);
    for (size_t n = 1000; n + 1 < x.size(); ++n)
      ASSERT_LT(std::fabs(x[n + 1] - x[n]), limit) << c.rate << " x" << c.speed << " frame " << n;
    // After the crossfade: the new sine only.
    const double heardHz = 1000.0 * c.speed;
    EXPECT_LT(thdPlusNoiseDb(left(after, 1024, 8192), heardHz), -90) << c.rate << " x" << c.speed;
    // The position moves at the new speed from the moment of the change.
    EXPECT_NEAR(double(later - at), 9600.0 * c.speed * c.rate / outputRate, 2) << c.rate << " x" << c.speed;
  }
}

}  // namespace

namespace {

// A seek on a resampled channel that has been playing a loud tone, into silence: nothing of the
// tone is left in the resampler, from the first frame on; and back into the tone, it plays from
// there (past the first few frames, which start from silence as a start does).
TEST_F(Resampling, ASeekLeavesNothingOfWhatPlayedBefore) {
  for (bool streamed : {false, true}) {
    ofSoundPlayer p;
    p.loadFile(files.sine("toneThenSilence.wav", 1000, 44100, 2, 44100, 0.5, "pad 0 44100s"), streamed);
    p.play();
    step(7000);
    ofAudioChannelSetPosition(p.channel, 60000, OF_AUDIO_UNIT_FRAMES);
    EXPECT_LT(peak(step(4800), 0), 1e-5) << streamed;
    ofAudioChannelSetPosition(p.channel, 1000, OF_AUDIO_UNIT_FRAMES);
    const std::vector<float> back = step(4800);
    for (int f = 200; f < 248; ++f)  // within a fraction of a frame
      ASSERT_NEAR(back[2 * f], 0.5 * std::sin(2 * M_PI * 1000 * (1000 + f * 44100.0 / outputRate) / 44100), 0.03)
          << streamed << " " << f;
  }
}

}  // namespace
