#include "sound/spectrumOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "sound/heardTime.h"
#include "sound/soundEngine.h"
#include "utils/log.h"
#include "utils/random.h"

// Main thread only, like every sound call; heard time and its stepper are heardTime.h's.
namespace {

constexpr double rate = OF_AUDIO_OUTPUT_RATE;
// Log bands read one of these analyses (values per spectrum, of a window twice as many frames):
// the shortest whose bins are no wider than the band, else the longest. A window looks back
// half its length on average, so the bass (the longest) lags by 2048 frames, 43 ms.
constexpr int logCounts[] = {512, 1024, 2048};
// Smoothing steps through heard time on a fixed grid of frames, so that its state depends on the
// music and not on when it is read; ...
constexpr uint64_t hopFrames = 512;
// ... it starts (and after a longer gap between calls starts again) from the spectrum this far
// back.
constexpr uint64_t catchUpFrames = OF_AUDIO_OUTPUT_RATE;
static_assert(catchUpFrames + hopFrames + 2 * 2048 <= OF_AUDIO_SPECTRUM_REACH,
              "the engine can still read where smoothing starts");
constexpr int keptOptions = 8;  // option values whose state is kept; the least used makes way

// One spectrum of the heard audio.
struct Analysis {
  int count = 0;
  std::vector<float> raw;      // amplitudes; bin k is centred at k x rate / (2 x count) Hz
  std::vector<float> peak;     // the amplitude of the sine whose main lobe peaks at bin k, else 0
  std::vector<double> peakAt;  // where that sine lies, in bins
};

// A band covers bins [lo, hi) of one analysis (fractions of a bin included).
struct Band {
  int analysis = 0;
  double lo = 0, hi = 0;
  double centre = 0;                 // read here when no bin is centred in [lo, hi)
  int first = 0, last = -1;          // the bins centred in [lo, hi)
  int peakFirst = 0, peakLast = -1;  // the bins whose sines may lie in [lo, hi)
};

struct Entry {
  ofSpectrumOptions options;
  bool used = false;
  uint64_t lastUse = 0;
  std::vector<Analysis> analyses;
  std::vector<Band> bands;    // empty: the levels of ofSoundGetSpectrum(options.bands)
  std::vector<float> levels;  // scratch of those levels
  std::vector<float> target;  // the bands of the latest spectrum
  bool smoothed = false;
  std::vector<float> state, result;
  ofHeardSteps steps{hopFrames, catchUpFrames};  // the state stands at the grid point before upcoming()
  float hopRise = 0, hopFall = 0;  // share of the state kept over one hop
};

struct {
  Entry entries[keptOptions];
  uint64_t calls = 0;
  float zeros[OF_SOUND_SPECTRUM_MAX];
} SPECTRA;

bool usable(const ofSpectrumOptions& o) {
  if (o.bands < 1 || o.bands > OF_SOUND_SPECTRUM_MAX) {
    ofLogMessage(OF_ERROR, "ofSoundGetSpectrum: you've asked for %i bands, the options allow 1 to %i",
                 o.bands, OF_SOUND_SPECTRUM_MAX);
    return false;
  }
  if (o.logFrequency && !(o.minHz > 0 && o.maxHz <= rate / 2)) {
    ofLogMessage(OF_ERROR,
                 "ofSoundGetSpectrum: bad frequency range %g to %g Hz, it must lie above 0 and up to %g Hz",
                 o.minHz, o.maxHz, rate / 2);
    return false;
  }
  if (o.logFrequency && !(o.minHz < o.maxHz)) {
    ofLogMessage(OF_ERROR, "ofSoundGetSpectrum: bad frequency range %g to %g Hz, the minimum is not below the maximum",
                 o.minHz, o.maxHz);
    return false;
  }
  if (o.decibels && !(std::isfinite(o.floorDb) && std::isfinite(o.ceilingDb) && o.floorDb < o.ceilingDb)) {
    ofLogMessage(OF_ERROR,
                 "ofSoundGetSpectrum: bad decibel range %g to %g dB, the floor must be below the ceiling",
                 o.floorDb, o.ceilingDb);
    return false;
  }
  if (!(o.attackMs >= 0 && o.releaseMs >= 0 && std::isfinite(o.attackMs) && std::isfinite(o.releaseMs))) {
    ofLogMessage(OF_ERROR, "ofSoundGetSpectrum: bad smoothing times %g and %g ms, they must be 0 or more",
                 o.attackMs, o.releaseMs);
    return false;
  }
  return true;
}

bool same(const ofSpectrumOptions& a, const ofSpectrumOptions& b) {
  return a.bands == b.bands && a.logFrequency == b.logFrequency && a.minHz == b.minHz && a.maxHz == b.maxHz &&
         a.decibels == b.decibels && a.floorDb == b.floorDb && a.ceilingDb == b.ceilingDb &&
         a.attackMs == b.attackMs && a.releaseMs == b.releaseMs;
}

// Share of the distance to the target a smoothed value keeps after `frames` of heard time.
float kept(double frames, float ms) {
  return ms > 0 ? static_cast<float>(std::exp(-frames / (ms * rate / 1000))) : 0;
}

int analysisFor(Entry& e, int count) {
  for (size_t i = 0; i < e.analyses.size(); ++i)
    if (e.analyses[i].count == count) return static_cast<int>(i);
  Analysis a;
  a.count = count;
  a.raw.assign(count, 0);
  a.peak.assign(count, 0);
  a.peakAt.assign(count, 0);
  e.analyses.push_back(std::move(a));
  return static_cast<int>(e.analyses.size()) - 1;
}

void addBand(Entry& e, int analysis, double lo, double hi, double centre) {
  const int count = e.analyses[analysis].count;
  Band b;
  b.analysis = analysis;
  b.lo = lo;
  b.hi = hi;
  b.centre = std::min(centre, count - 1.0);
  b.first = std::max(0, static_cast<int>(std::ceil(lo)));
  b.last = std::min(count - 1, static_cast<int>(std::ceil(hi)) - 1);
  // A sine found at bin k lies within half a bin of it.
  b.peakFirst = std::max(1, static_cast<int>(std::ceil(lo - 0.5)));
  b.peakLast = std::min(count - 2, static_cast<int>(std::ceil(hi + 0.5)) - 1);
  e.bands.push_back(b);
}

void build(Entry& e, const ofSpectrumOptions& o) {
  e = Entry();
  e.options = o;
  e.used = true;
  const int n = o.bands;
  e.target.assign(n, 0);
  if (!o.logFrequency) {
    // The bins of ofSoundGetSpectrum(n): band k holds those centred in [k, k + 1) x step - 1/2
    // (with step 1, bin k alone).
    const int count = std::max(64, ofNextPowerOfTwo(n));
    analysisFor(e, count);
    const double step = static_cast<double>(count) / n;
    if (!o.decibels)
      e.levels.assign(count, 0);
    else
      for (int k = 0; k < n; ++k) addBand(e, 0, k * step - 0.5, (k + 1) * step - 0.5, (k + 0.5) * step - 0.5);
  } else {
    const double ratio = static_cast<double>(o.maxHz) / o.minHz;
    const auto edge = [&](double i) { return o.minHz * std::pow(ratio, i / n); };
    for (int i = 0; i < n; ++i) {
      const double lo = edge(i), hi = i + 1 == n ? o.maxHz : edge(i + 1.0);
      int count = logCounts[std::size(logCounts) - 1];
      for (int c : logCounts)
        if (rate / (2 * c) <= hi - lo) {
          count = c;
          break;
        }
      const double bin = rate / (2 * count);
      addBand(e, analysisFor(e, count), lo / bin, hi / bin, edge(i + 0.5) / bin);
    }
  }
  e.smoothed = o.attackMs > 0 || o.releaseMs > 0;
  if (e.smoothed) {
    e.state.assign(n, 0);
    e.result.assign(n, 0);
    e.hopRise = kept(hopFrames, o.attackMs);
    e.hopFall = kept(hopFrames, o.releaseMs);
  }
}

Entry& entryFor(const ofSpectrumOptions& o) {
  ++SPECTRA.calls;
  Entry* pick = nullptr;
  for (Entry& e : SPECTRA.entries) {
    if (e.used && same(e.options, o)) {
      e.lastUse = SPECTRA.calls;
      return e;
    }
    if (!pick || (pick->used && (!e.used || e.lastUse < pick->lastUse))) pick = &e;
  }
  build(*pick, o);
  pick->lastUse = SPECTRA.calls;
  return *pick;
}

// Finds the sines behind the local maxima. Under a Hann window a sine d bins (0 <= d <= 1/2) from
// bin k gives its nearer neighbour (1 + d) / (2 - d) of bin k's amplitude, and bin k
// sin(pi d) / (pi d (1 - d^2)) of its own.
void findPeaks(Analysis& a) {
  const float* m = a.raw.data();
  for (int k = 1; k + 1 < a.count; ++k) {
    a.peak[k] = 0;
    if (!(m[k] > m[k - 1] && m[k] >= m[k + 1])) continue;
    const int side = m[k + 1] >= m[k - 1] ? 1 : -1;
    const double ratio = m[k + side] / m[k];
    const double d = std::min(0.5, std::max(0.0, (2 * ratio - 1) / (1 + ratio)));
    const double gain = d > 1e-9 ? std::sin(M_PI * d) / (M_PI * d * (1 - d * d)) : 1.0;
    a.peak[k] = static_cast<float>(m[k] / gain);
    a.peakAt[k] = k + side * d;
  }
}

// The strongest sine or bin in the band; a band narrower than a bin reads the spectrum at its centre.
float amplitude(const Analysis& a, const Band& b) {
  float v = 0;
  if (b.first <= b.last) {
    for (int k = b.first; k <= b.last; ++k) v = std::max(v, a.raw[k]);
  } else {
    const int k = static_cast<int>(b.centre);
    const float f = static_cast<float>(b.centre - k);
    v = k + 1 < a.count ? a.raw[k] + (a.raw[k + 1] - a.raw[k]) * f : a.raw[k];
  }
  for (int k = b.peakFirst; k <= b.peakLast; ++k)
    if (a.peak[k] > v && a.peakAt[k] >= b.lo && a.peakAt[k] < b.hi) v = a.peak[k];
  return v;
}

float decibels(float v, const ofSpectrumOptions& o) {
  if (!(v > 0)) return 0;
  const double u =
      (20 * std::log10(static_cast<double>(v)) - o.floorDb) / (static_cast<double>(o.ceilingDb) - o.floorDb);
  return static_cast<float>(std::min(1.0, std::max(0.0, u)));
}

// The bands of the spectrum that ends at heard frame `end`, into e.target.
void measure(Entry& e, uint64_t end) {
  for (Analysis& a : e.analyses) {
    if (ofAudioSystemGetSpectrumAt(soundEngine.system, a.raw.data(), a.count, end) != OF_AUDIO_OK)
      std::fill(a.raw.begin(), a.raw.end(), 0.0f);
    if (!e.bands.empty()) findPeaks(a);
  }
  const int n = e.options.bands;
  if (e.bands.empty()) {
    ofSoundBandsFromRaw(e.analyses[0].raw.data(), e.analyses[0].count, n, e.levels.data(), e.target.data());
    return;
  }
  for (int i = 0; i < n; ++i) {
    const float v = amplitude(e.analyses[e.bands[i].analysis], e.bands[i]);
    e.target[i] = e.options.decibels ? decibels(v, e.options) : v;
  }
}

void approach(float* values, const float* target, int n, float rise, float fall) {
  for (int i = 0; i < n; ++i)
    values[i] = target[i] + (values[i] - target[i]) * (target[i] > values[i] ? rise : fall);
}

}  // namespace

const float* ofSoundGetSpectrum(const ofSpectrumOptions& options) {
  ofSoundStartEngine();
  if (!usable(options)) return SPECTRA.zeros;
  Entry& e = entryFor(options);
  if (!e.smoothed) {
    measure(e, ofSoundGetHeardFrames());
    return e.target.data();
  }
  const int n = options.bands;
  uint64_t frame = 0;
  if (e.steps.advance() && e.steps.next(&frame)) {
    measure(e, frame);
    std::copy(e.target.begin(), e.target.end(), e.state.begin());
  }
  while (e.steps.next(&frame)) {
    measure(e, frame);
    approach(e.state.data(), e.target.data(), n, e.hopRise, e.hopFall);
  }
  // The state stays on the grid; the time since its last point is stepped in the result alone.
  std::copy(e.state.begin(), e.state.end(), e.result.begin());
  const uint64_t now = e.steps.heard(), stateFrame = e.steps.upcoming() - hopFrames;
  if (stateFrame < now) {
    const double since = static_cast<double>(now - stateFrame);
    measure(e, now);
    approach(e.result.data(), e.target.data(), n, kept(since, options.attackMs),
             kept(since, options.releaseMs));
  }
  return e.result.data();
}
