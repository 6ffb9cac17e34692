#include "sound/rhythm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sound/heardTime.h"
#include "sound/soundEngine.h"

// Main thread only (see rhythm.h).
namespace {

constexpr double rate = OF_AUDIO_OUTPUT_RATE;
constexpr uint64_t hopFrames = 480;  // 10 ms: the detection function's step
constexpr double hopsPerSecond = rate / hopFrames;
constexpr int valueCount = 512;      // spectrum of a 1024-frame (21 ms) Hann window per hop
constexpr int topBin = 341;          // 16 kHz
constexpr int lowBins = 4;           // bins 1..4, 47 to 187 Hz: kick drums and bass notes
// Magnitudes are compressed as log(1 + compression x |X|), so that a quiet attack counts as
// much as a loud one and slow changes of level count little.
constexpr float compression = 20;
// A window's detection peak comes about this many frames after the attack it contains.
constexpr double peakDelay = 540;
constexpr int kept = 1024;           // hops of detection function kept (10 s, a power of two)
constexpr int ahead = 2;             // hops a peak waits to be sure it is one (the report lag)
constexpr int before = 3;            // hops before a peak that must be lower
constexpr int medianSpan = 40;       // hops of the adaptive threshold's median (0.4 s) ...
constexpr float medianFactor = 1.5f; // ... taken this many times, ...
constexpr int minGap = 5;            // at least 50 ms between onsets
// An onset masks what follows: a later peak is an onset only above a share of the earlier one's
// value (the detector's maskShare) decaying with maskDecay hops (0.22 s), so that the beating of
// a kick's tail with a bass note, say, is not taken for another attack.
constexpr double maskDecay = 22;
constexpr int strengthSpan = 300;    // strength: the peak over the largest of the last 3 s
constexpr int queued = 256;          // onsets kept for the caller
constexpr uint64_t catchUpFrames = OF_AUDIO_OUTPUT_RATE;  // a longer gap starts afresh
static_assert(catchUpFrames + hopFrames + 2 * valueCount <= OF_AUDIO_SPECTRUM_REACH, "the history still holds it");

// Tempo: the detection function's autocorrelation over a sliding window, summed at the multiples
// of each candidate beat period from 60 to 200 beats per minute.
constexpr int window = 500;          // hops in the autocorrelation (5 s)
constexpr int maxLag = 250;          // the multiples reach 2.5 s
static_assert(window + maxLag < kept, "the ring holds the window and its lags");
constexpr double slowest = hopsPerSecond * 60 / 60;  // period in hops at 60 beats per minute
constexpr double fastest = hopsPerSecond * 60 / 200;
constexpr double coarseStep = 0.25;  // hops between candidate periods, ...
constexpr double periodStep = 0.05;  // ... and around the best
constexpr int tempoEvery = 10;       // hops between tempo estimates
constexpr int tempoAfter = 300;      // hops heard before a tempo is given
constexpr float minConfidence = 0.05f;
constexpr double priorCentre = 120;  // beats per minute: a faint preference for the usual tempos
constexpr double lowWeight = 3;     // the beat is felt in the bass: its pulse counts three times
constexpr double keepShare = 0.9;    // the tempo found stays while it scores this share of the best
// Beat phase: the offset whose comb over the last 4 s of detection function is strongest.
constexpr int trackSpan = 400;
constexpr double trackDecay = 0.8;   // weight of each earlier beat
constexpr double phaseStep = 0.5;    // hops between candidate offsets

struct Detector {
  float delta = 0;             // the threshold's floor
  float maskShare = 0;         // see maskDecay
  float flux[kept] = {};       // the detection function by hop
  uint64_t lastOnset = 0;      // hop of the latest onset + 1; 0 none
  float lastPeak = 0;          // its detection value
  uint64_t recent[4] = {};     // hops + 1 of the latest onsets, oldest at recent[newest + 1 mod 4]
  int newest = 0;
  ofOnset queue[queued] = {};  // [first, first + count) not yet taken
  int first = 0, count = 0;
  float scratch[medianSpan + ahead + 1] = {};
};

// The autocorrelation of one band's compressed detection function over a sliding window.
struct Periodicity {
  float pulse[kept] = {};
  double lagSums[maxLag + 1] = {};  // sum over the window of pulse[i] x pulse[i - lag]
  double sum = 0;                   // sum over the window of pulse[i]
  double normalised[maxLag + 1] = {};  // at the latest estimate, see normalise()
};

struct {
  // Hop h: the window that ends at frame origin + h x hopFrames, the origin being the start of
  // the sound that started the analysis (or the engine's).
  ofHeardSteps steps{hopFrames, catchUpFrames};
  uint64_t origin = 0;
  bool read = false;     // a function has been called that analyses
  uint64_t heard = 0;    // the heard moment at the latest call
  uint64_t firstHop = 0; // the first hop analysed since the state started
  float raw[valueCount] = {};
  float power[valueCount] = {};     // the previous hop's |X|^2
  float lowRise[kept] = {}, allRise[kept] = {};  // by hop: the rise of power below 200 Hz, and in all
  float previous[valueCount] = {}, current[valueCount] = {};
  Detector all, low;
  float pulse[kept] = {};  // the compressed detection function the beat tracker reads
  Periodicity bands[2];    // the low bins and the rest
  double period = 0;                // hops per beat; 0 unknown
  float confidence = 0;
  double beatFrame = 0;             // heard frame of the latest beat found
} RHYTHM;

float& at(float* ring, uint64_t hop) { return ring[hop & (kept - 1)]; }

// Starts afresh, from the hop at `frame`; with `keepOnsets` the onsets not yet taken stay to be
// taken.
void reset(uint64_t frame, bool keepOnsets = false) {
  for (Detector* d : {&RHYTHM.all, &RHYTHM.low}) {
    Detector fresh;
    if (keepOnsets) {
      std::copy(std::begin(d->queue), std::end(d->queue), fresh.queue);
      fresh.first = d->first;
      fresh.count = d->count;
    }
    *d = fresh;
  }
  RHYTHM.all.delta = 2.0f;
  RHYTHM.low.delta = 1.5f;
  // Below 200 Hz a kick's tail beats with the bass for longer and as strongly as the next note
  // rises: a low onset masks all that follows at its own level.
  RHYTHM.all.maskShare = 0.3f;
  RHYTHM.low.maskShare = 1.0f;
  std::fill(std::begin(RHYTHM.pulse), std::end(RHYTHM.pulse), 0.0f);
  for (Periodicity& b : RHYTHM.bands) b = Periodicity();
  RHYTHM.period = 0;
  RHYTHM.confidence = 0;
  RHYTHM.beatFrame = 0;
  RHYTHM.origin = RHYTHM.steps.origin();
  RHYTHM.firstHop = (frame - RHYTHM.origin) / hopFrames;
}

// The heard frame of hop h.
double frameOf(double h) { return RHYTHM.origin + h * hopFrames; }

// An onset at hop c when its detection value is a peak over [c - before, c + ahead] and above
// the adaptive threshold, at least minGap after the previous one and above its mask.
void pick(Detector& d, uint64_t c) {
  if (c <= RHYTHM.firstHop) return;
  const float v = at(d.flux, c);
  if (v <= d.delta) return;
  for (uint64_t j = c > before ? c - before : 0; j <= c + ahead; ++j)
    if (j != c && (at(d.flux, j) > v || (j < c && at(d.flux, j) == v))) return;
  if (d.lastOnset) {
    const double since = static_cast<double>(c + 1 - d.lastOnset);
    if (since < minGap || v <= d.maskShare * d.lastPeak * std::exp(-since / maskDecay)) return;
  }
  int n = 0;
  for (uint64_t j = c + ahead + 1 > medianSpan ? c + ahead + 1 - medianSpan : 0; j <= c + ahead; ++j)
    d.scratch[n++] = at(d.flux, j);
  std::nth_element(d.scratch, d.scratch + n / 2, d.scratch + n);
  if (v <= d.delta + medianFactor * d.scratch[n / 2]) return;
  // Where the peak lies between hops, from its neighbours.
  const float l = at(d.flux, c - 1), r = at(d.flux, c + 1);
  const float curve = l - 2 * v + r;
  const double offset = curve < 0 ? std::min(0.5, std::max(-0.5, 0.5 * (l - r) / curve)) : 0.0;
  float loudest = v;
  for (uint64_t j = c > strengthSpan ? c - strengthSpan : 0; j < c; ++j) loudest = std::max(loudest, at(d.flux, j));
  ofOnset o;
  o.seconds = std::max<double>(RHYTHM.origin, frameOf(c + offset) - peakDelay) / rate;
  o.strength = v / loudest;
  // The rise of power around the peak: the window takes two hops to pass over an attack.
  double lowRise = 0, allRise = 0;
  for (uint64_t j = c - 1; j <= c + 1; ++j) {
    lowRise += at(RHYTHM.lowRise, j);
    allRise += at(RHYTHM.allRise, j);
  }
  o.lowShare = allRise > 0 ? static_cast<float>(lowRise / allRise) : 0.0f;
  if (d.count == queued) {  // nobody takes them: the oldest go
    d.first = (d.first + 1) % queued;
    --d.count;
  }
  d.queue[(d.first + d.count++) % queued] = o;
  d.lastOnset = c + 1;
  d.lastPeak = v;
  d.newest = (d.newest + 1) % 4;
  d.recent[d.newest] = c + 1;
}

// The band's autocorrelation at a fractional lag, from `normalised`.
double correlation(const Periodicity& b, double lag) {
  const int i = static_cast<int>(lag);
  const double f = lag - i;
  return b.normalised[i] + (b.normalised[std::min(i + 1, maxLag)] - b.normalised[i]) * f;
}

// The band's autocorrelation of its mean-removed pulse, over its variance, into `normalised`.
void normalise(Periodicity& b) {
  const double mean = b.sum / window;
  const double variance = b.lagSums[0] / window - mean * mean;
  for (int lag = 0; lag <= maxLag; ++lag)
    b.normalised[lag] = variance > 1e-9 ? (b.lagSums[lag] / window - mean * mean) / variance : 0.0;
}

// How well beats `period` hops apart fit one band: its autocorrelation at the period's multiples
// within maxLag. More multiples fit a shorter period, so that the half of a period whose half-way
// points hold beats as strong as its own wins, and the sum is divided by their root.
double bandFit(const Periodicity& b, double period, bool mean) {
  const int multiples = static_cast<int>(maxLag / period);
  double s = 0;
  for (int k = 1; k <= multiples; ++k) s += correlation(b, k * period);
  return s / (mean ? multiples : std::sqrt(multiples));
}

double periodScore(double period) {
  const double octaves = std::log2(hopsPerSecond * 60 / period / priorCentre);
  const double s = lowWeight * bandFit(RHYTHM.bands[0], period, false) + bandFit(RHYTHM.bands[1], period, false);
  return s * std::exp(-0.5 * octaves * octaves);
}

// The period in [from, to] that scores best, in steps of `step`; its score into *score.
double bestPeriod(double from, double to, double step, double* score) {
  double best = from;
  *score = -1e300;
  for (double p = from; p <= to + 1e-9; p += step) {
    const double s = periodScore(p);
    if (s > *score) {
      *score = s;
      best = p;
    }
  }
  return best;
}

void estimateTempo(uint64_t h) {
  // A steady sound has no tempo: four onsets at least fall in the window.
  const uint64_t oldest = RHYTHM.all.recent[(RHYTHM.all.newest + 1) % 4];
  if (oldest == 0 || oldest + window <= h) {
    RHYTHM.period = 0;
    RHYTHM.confidence = 0;
    return;
  }
  for (Periodicity& b : RHYTHM.bands) normalise(b);
  // Every period in coarse steps, then finely around the best.
  double bestScore = 0;
  double best = bestPeriod(fastest, slowest, coarseStep, &bestScore);
  best = bestPeriod(std::max(fastest, best - coarseStep), std::min(slowest, best + coarseStep), periodStep, &bestScore);
  // The tempo found before stays while it still fits almost as well, so that it does not flip
  // between near-equal candidates.
  if (RHYTHM.period > 0) {
    double keptScore = 0;
    const double kept = bestPeriod(RHYTHM.period - 0.5, RHYTHM.period + 0.5, periodStep, &keptScore);
    if (keptScore >= keepShare * bestScore) best = kept;
  }
  // Confidence: how alike the pulse is to itself a beat later, the better band's.
  double fit = 0;
  for (const Periodicity& b : RHYTHM.bands) fit = std::max(fit, bandFit(b, best, true));
  RHYTHM.confidence = static_cast<float>(std::min(1.0, std::max(0.0, fit)));
  RHYTHM.period = RHYTHM.confidence >= minConfidence ? best : 0;
}

// The beat tracker's pulse between hops, linearly; 0 outside the hops analysed (up to the one
// after the hop being analysed).
double pulseAt(double hop) {
  const uint64_t upcoming = (RHYTHM.steps.upcoming() - RHYTHM.origin) / hopFrames;
  if (hop < static_cast<double>(RHYTHM.firstHop) || hop > static_cast<double>(upcoming)) return 0;
  const uint64_t i = static_cast<uint64_t>(hop);
  const double f = hop - i;
  return f > 0 ? at(RHYTHM.pulse, i) * (1 - f) + at(RHYTHM.pulse, i + 1) * f : at(RHYTHM.pulse, i);
}

// The latest beat: the offset back from hop h whose beats, a period apart, meet the strongest
// detection over the last trackSpan hops, the recent ones weighing most.
void trackBeat(uint64_t h) {
  const double period = RHYTHM.period;
  const int beats = static_cast<int>(trackSpan / period);
  const auto comb = [&](double offset) {
    double s = 0, w = 1;
    for (int j = 0; j < beats; ++j, w *= trackDecay) s += w * pulseAt(h - offset - j * period);
    return s;
  };
  const int steps = static_cast<int>(period / phaseStep);
  int best = 0;
  double bestScore = -1;
  for (int k = 0; k < steps; ++k) {
    const double s = comb(k * phaseStep);
    if (s > bestScore) {
      bestScore = s;
      best = k;
    }
  }
  double offset = best * phaseStep;
  const double l = comb(offset - phaseStep), r = comb(offset + phaseStep);
  const double curve = l - 2 * bestScore + r;
  if (curve < 0) offset += phaseStep * std::min(0.5, std::max(-0.5, 0.5 * (l - r) / curve));
  RHYTHM.beatFrame = frameOf(h - offset) - peakDelay;
}

// Adds hop h of a band's pulse to its autocorrelation: hop h comes in, hop h - window leaves.
void slide(Periodicity& b, uint64_t h, float flux) {
  float* f = b.pulse;
  const float in = at(f, h) = std::log1p(flux);
  const float out = h >= window ? at(f, h - window) : 0.0f;
  b.sum += in - out;
  for (int lag = 0; lag <= maxLag; ++lag) {
    const float inPast = h >= static_cast<uint64_t>(lag) ? at(f, h - lag) : 0.0f;
    const float outPast = h >= static_cast<uint64_t>(window + lag) ? at(f, h - window - lag) : 0.0f;
    b.lagSums[lag] += static_cast<double>(in) * inPast - static_cast<double>(out) * outPast;
  }
}

void analyse(uint64_t h) {
  if (ofAudioSystemGetSpectrumAt(soundEngine.system, RHYTHM.raw, valueCount, static_cast<uint64_t>(frameOf(h))) !=
      OF_AUDIO_OK)
    std::fill(std::begin(RHYTHM.raw), std::end(RHYTHM.raw), 0.0f);
  for (int k = 1; k <= topBin; ++k) RHYTHM.current[k] = std::log1p(compression * RHYTHM.raw[k]);
  float low = 0, high = 0, lowRise = 0, allRise = 0;
  for (int k = 1; k <= topBin; ++k) {
    const float power = RHYTHM.raw[k] * RHYTHM.raw[k];
    if (h != RHYTHM.firstHop) {
      (k <= lowBins ? low : high) += std::max(0.0f, RHYTHM.current[k] - RHYTHM.previous[k]);
      const float rise = std::max(0.0f, power - RHYTHM.power[k]);
      allRise += rise;
      if (k <= lowBins) lowRise += rise;
    }
    RHYTHM.power[k] = power;
  }
  at(RHYTHM.lowRise, h) = lowRise;
  at(RHYTHM.allRise, h) = allRise;
  std::swap(RHYTHM.previous, RHYTHM.current);
  at(RHYTHM.all.flux, h) = low + high;
  at(RHYTHM.low.flux, h) = low;
  if (h >= ahead)
    for (Detector* d : {&RHYTHM.all, &RHYTHM.low}) pick(*d, h - ahead);

  // Tempo reads each band's pulse compressed, so that accents (a snare on every other beat)
  // weigh less than the pulse itself.
  slide(RHYTHM.bands[0], h, low);
  slide(RHYTHM.bands[1], h, high);
  at(RHYTHM.pulse, h) = std::log1p(low + high);
  const uint64_t heardHops = h - RHYTHM.firstHop + 1;
  if (heardHops >= tempoAfter && heardHops % tempoEvery == 0) estimateTempo(h);
  if (RHYTHM.period > 0) trackBeat(h);
}

// Brings the analysis up to what is known (in a render, the sound mixed ahead of what is heard).
void catchUp() {
  RHYTHM.read = true;
  RHYTHM.heard = ofSoundGetHeardFrames();
  if (RHYTHM.steps.advance(std::max(RHYTHM.heard, ofSoundGetKnownFrames()))) reset(RHYTHM.steps.upcoming());
  uint64_t frame = 0;
  while (RHYTHM.steps.next(&frame)) analyse((frame - RHYTHM.origin) / hopFrames);
}

int take(Detector& d, ofOnset* out, int max) {
  catchUp();
  // What is known ahead is reported once it is heard.
  const double heard = RHYTHM.heard / rate;
  int n = 0;
  for (; out && n < max && d.count > 0 && d.queue[d.first].seconds <= heard; ++n, --d.count) {
    out[n] = d.queue[d.first];
    d.first = (d.first + 1) % queued;
  }
  return n;
}

}  // namespace

int ofSoundTakeOnsets(ofOnset* out, int max) { return take(RHYTHM.all, out, max); }

int ofSoundTakeLowOnsets(ofOnset* out, int max) { return take(RHYTHM.low, out, max); }

float ofSoundGetTempo(float* confidence) {
  catchUp();
  if (confidence) *confidence = RHYTHM.period > 0 ? RHYTHM.confidence : 0.0f;
  return RHYTHM.period > 0 ? static_cast<float>(hopsPerSecond * 60 / RHYTHM.period) : 0.0f;
}

float ofSoundGetBeatPhase() {
  catchUp();
  if (!(RHYTHM.period > 0)) return 0;
  const double beats = (RHYTHM.heard - RHYTHM.beatFrame) / (RHYTHM.period * hopFrames);
  const float phase = static_cast<float>(beats - std::floor(beats));
  return phase < 1 ? phase : 0;
}

double ofSoundGetHeardSeconds() { return ofSoundGetHeardFrames() / rate; }

void ofSoundRestartRhythm() {
  if (RHYTHM.read) catchUp();  // what was heard before still counts
  const uint64_t now = ofSoundGetKnownFrames();  // where the next sound starts
  RHYTHM.steps.startAt(now);
  reset(now, true);
}
