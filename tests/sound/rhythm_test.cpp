// Onsets, tempo and beat phase of what is heard, on generated music whose beats are known exactly
// (tools/music/beat_music.h): played on the stepped output at two reading rates, and captured
// from a private PulseAudio server.
#include "sound/rhythm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/capture.h"
#include "sound/heardTime.h"
#include "sound/output.h"
#include "music/beat_music.h"
#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"

namespace {
constexpr int rate = OF_AUDIO_OUTPUT_RATE;

// What the rhythm functions reported over one run through a track.
struct Heard {
  std::vector<ofOnset> onsets;
  std::vector<double> reportedAt;  // heard seconds of the call that returned each onset
  std::vector<ofOnset> lowOnsets;
  std::vector<float> tempos;       // at each read from 8 s on
  std::vector<float> kickPhases;   // read as each kick is heard, from 8 s on
  float tempo = 0;                 // at the end
};

double circularDistance(float phase) { return std::min<double>(phase, 1 - phase); }
}  // namespace

class Rhythm : public SteppedSound {
 protected:
  std::string write(const std::vector<float>& samples) {
    const std::string path = files.path("music" + std::to_string(++made) + ".wav");
    EXPECT_TRUE(writeBeatWav(path, samples));
    return path;
  }

  // Plays the file and reads onsets `readsPerSecond` times a second of heard time (and, with
  // `atKicks`, also as each of `kicks` is heard) until it ends.
  Heard run(const std::string& path, double readsPerSecond, const std::vector<double>& kicks = {},
            bool atKicks = false) {
    Heard h;
    ofSoundCloseEngine();  // every run starts at heard frame 0
    ofSoundPlayer p;
    p.loadFile(path, false);
    p.play();
    const uint64_t start = heardFrames();
    EXPECT_EQ(ofSoundTakeOnsets(nullptr, 0), 0);
    std::vector<uint64_t> reads;
    const uint64_t length = p.lengthSamples;
    for (int k = 1;; ++k) {
      const uint64_t f = static_cast<uint64_t>(std::llround(k * rate / readsPerSecond));
      if (f > length) break;
      reads.push_back(f);
    }
    std::vector<bool> kickRead(reads.size(), false);
    if (atKicks) {
      for (double t : kicks) reads.push_back(static_cast<uint64_t>(std::llround(t * rate)));
      kickRead.resize(reads.size(), true);
    }
    std::vector<size_t> order(reads.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return reads[a] < reads[b]; });
    ofOnset got[64];
    for (size_t i : order) {
      const uint64_t now = heardFrames() - start;
      if (reads[i] > now) step(static_cast<int>(reads[i] - now));
      const double seconds = (heardFrames() - start) / double(rate);
      const int n = ofSoundTakeOnsets(got, 64);
      for (int j = 0; j < n; ++j) {
        h.onsets.push_back(got[j]);
        h.reportedAt.push_back(seconds);
      }
      h.lowOnsets.insert(h.lowOnsets.end(), got, got + ofSoundTakeLowOnsets(got, 64));
      if (seconds >= 8) {
        h.tempos.push_back(ofSoundGetTempo());
        if (kickRead[i]) h.kickPhases.push_back(ofSoundGetBeatPhase());
      }
    }
    h.tempo = ofSoundGetTempo();
    EXPECT_EQ(start, 0u);  // heard seconds are the track's own
    return h;
  }

  int made = 0;
};

// Read 144 times a second, so that the report lag is the analysis's own (a slower reader adds
// the time to its next read).
TEST_F(Rhythm, EveryKickIsReportedOnceWithin20MsAndAtMost60MsAfterItIsHeard) {
  for (double bpm : {90.0, 120.0, 174.0}) {
    const BeatMusic m = makeBeatMusic(bpm, 12);
    const Heard h = run(write(m.samples), 144);
    double worstError = 0, worstLag = 0;
    for (double kick : m.kicks) {
      int found = 0;
      for (size_t i = 0; i < h.onsets.size(); ++i) {
        if (std::fabs(h.onsets[i].seconds - kick) > 0.02) continue;
        ++found;
        worstError = std::max(worstError, std::fabs(h.onsets[i].seconds - kick));
        worstLag = std::max(worstLag, h.reportedAt[i] - kick);
        EXPECT_LE(h.reportedAt[i] - kick, 0.06) << bpm << " BPM, kick at " << kick;
        EXPECT_GT(h.onsets[i].strength, 0.0f);
        EXPECT_LE(h.onsets[i].strength, 1.0f);
      }
      EXPECT_EQ(found, 1) << bpm << " BPM, kick at " << kick;
      const auto near = [kick](const ofOnset& o) { return std::fabs(o.seconds - kick) <= 0.02; };
      EXPECT_EQ(std::count_if(h.lowOnsets.begin(), h.lowOnsets.end(), near), 1) << bpm << " BPM, low, kick at " << kick;
    }
    for (size_t i = 1; i < h.onsets.size(); ++i) EXPECT_GT(h.onsets[i].seconds, h.onsets[i - 1].seconds);
    std::printf("%g BPM: %zu kicks, %zu onsets, worst error %.1f ms, worst report lag %.1f ms\n", bpm,
                m.kicks.size(), h.onsets.size(), worstError * 1000, worstLag * 1000);
  }
}

TEST_F(Rhythm, TempoIsWithinTwoPercentAfterEightSecondsAndThePhaseIsZeroAtEachKick) {
  for (double bpm : {90.0, 120.0, 174.0}) {
    const BeatMusic m = makeBeatMusic(bpm, 14);
    const Heard h = run(write(m.samples), 30, m.kicks, true);
    ASSERT_FALSE(h.tempos.empty());
    for (float tempo : h.tempos) ASSERT_NEAR(tempo, bpm, bpm * 0.02) << bpm << " BPM";
    ASSERT_FALSE(h.kickPhases.empty());
    double worst = 0;
    for (float phase : h.kickPhases) {
      EXPECT_GE(phase, 0.0f);
      EXPECT_LT(phase, 1.0f);
      worst = std::max(worst, circularDistance(phase));
    }
    EXPECT_LE(worst, 0.1) << bpm << " BPM";
    std::printf("%g BPM: tempo %.2f, worst phase at a kick %.3f\n", bpm, h.tempo, worst);
  }
}

TEST_F(Rhythm, ReadingThirtyOr144TimesASecondGivesTheSameOnsetsAndTempo) {
  const BeatMusic m = makeBeatMusic(120, 10);
  const std::string path = write(m.samples);
  const Heard slow = run(path, 30);
  ofSoundCloseEngine();
  const Heard fast = run(path, 144);
  ASSERT_EQ(slow.onsets.size(), fast.onsets.size());
  ASSERT_GT(slow.onsets.size(), m.kicks.size());
  for (size_t i = 0; i < slow.onsets.size(); ++i) {
    EXPECT_EQ(slow.onsets[i].seconds, fast.onsets[i].seconds) << i;
    EXPECT_EQ(slow.onsets[i].strength, fast.onsets[i].strength) << i;
  }
  EXPECT_EQ(slow.tempo, fast.tempo);
}

TEST_F(Rhythm, NothingIsReportedOnASteadyToneOrASlowFade) {
  // Two tones rise from -60 dB over 3 s, hold for 3 s and fade out over 4 s.
  std::vector<float> samples(10 * rate);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / rate;
    const double gain = t < 3 ? std::pow(10.0, (t / 3 - 1) * 3) : t < 6 ? 1 : (10 - t) / 4;
    samples[i] = static_cast<float>(gain * (0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 660 * t)));
  }
  const Heard h = run(write(samples), 60);
  EXPECT_TRUE(h.onsets.empty()) << h.onsets.size() << " onsets, the first at " << h.onsets[0].seconds;
  EXPECT_EQ(h.tempo, 0.0f);
}

TEST_F(Rhythm, StateStartsAfreshWithTheEngine) {
  const BeatMusic m = makeBeatMusic(120, 3);
  const std::string path = write(m.samples);
  {
    ofSoundPlayer p;
    p.loadFile(path, false);
    p.play();
    EXPECT_EQ(ofSoundTakeOnsets(nullptr, 0), 0);
    step(rate * 2);
  }
  // The onsets of the first engine are never taken; the second engine has heard nothing yet.
  ofSoundCloseEngine();
  ofSoundStartEngine();
  ofOnset got[8];
  EXPECT_EQ(ofSoundTakeOnsets(got, 8), 0);
  EXPECT_EQ(ofSoundGetTempo(), 0.0f);
  EXPECT_EQ(ofSoundGetBeatPhase(), 0.0f);
  EXPECT_EQ(ofSoundGetHeardSeconds(), 0.0);
}

// Listening: the music played by paplay into a private server's null sink and captured from its
// monitor, read about 144 times a second as it comes: every kick once, and the tempo.
TEST(RhythmListening, KicksAndTempoOfCapturedMusic) {
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_NULL);
  SoundFiles files;
  const BeatMusic m = makeBeatMusic(120, 11);
  const std::string path = files.path("beat.wav");
  ASSERT_TRUE(writeBeatWav(path, m.samples));
  ASSERT_TRUE(ofSoundStartCapture(""));
  EXPECT_EQ(ofSoundTakeOnsets(nullptr, 0), 0);
  ChildProcess player("/usr/bin/paplay", files.dir, {"PULSE_SERVER=" + server.address()}, {path});
  std::vector<ofOnset> onsets;
  std::vector<float> tempos;
  ofOnset got[64];
  double first = -1;  // heard seconds of the first onset: the first kick
  const auto start = std::chrono::steady_clock::now();  // a way out when nothing comes
  while (ofSoundIsCapturing() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    const double now = ofSoundGetHeardSeconds();
    const int n = ofSoundTakeOnsets(got, 64);
    for (int j = 0; j < n; ++j) {
      onsets.push_back(got[j]);
      if (first < 0) first = got[j].seconds;
    }
    if (first >= 0 && now - first >= 8) tempos.push_back(ofSoundGetTempo());
    if (first >= 0 && now - first > m.samples.size() / double(rate)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(6944));
  }
  ofSoundCloseEngine();
  ASSERT_GE(first, 0) << "nothing heard";
  // The first kick is heard where one of the first onsets lies: the one most kicks agree with.
  const auto matched = [&](double start) {
    int n = 0;
    for (double kick : m.kicks)
      for (const ofOnset& o : onsets) n += std::fabs(o.seconds - start - kick) <= 0.02;
    return n;
  };
  for (size_t i = 1; i < std::min<size_t>(3, onsets.size()); ++i)
    if (matched(onsets[i].seconds) > matched(first)) first = onsets[i].seconds;
  for (double kick : m.kicks) {
    int found = 0;
    // When each is reported depends here on how the server hands over its fragments and on when
    // this thread runs; the analysis's own lag is measured on the stepped output above.
    for (const ofOnset& o : onsets) found += std::fabs(o.seconds - first - kick) <= 0.02;
    EXPECT_EQ(found, 1) << "kick at " << kick;
  }
  ASSERT_FALSE(tempos.empty());
  for (float tempo : tempos) ASSERT_NEAR(tempo, 120, 120 * 0.02);
}

// One track after another in the same engine, each read every `readMs` of heard time from its
// start: the second one's onsets (times from its own start) and low onsets.
struct Track {
  std::vector<ofOnset> onsets, lowOnsets;
};

class RhythmTracks : public Rhythm {
 protected:
  // Plays each file in turn, a new player each, `gap` frames of silence before each; returns what
  // was reported while each played, its times from its own start.
  std::vector<Track> playInTurn(const std::vector<std::string>& paths, double readMs, int gap) {
    std::vector<Track> tracks;
    ofOnset got[64];
    ofSoundStartEngine();
    for (const std::string& path : paths) {
      step(gap);
      ofSoundTakeOnsets(nullptr, 0);
      ofSoundTakeLowOnsets(nullptr, 0);
      ofSoundPlayer p;
      p.loadFile(path, false);
      p.play();
      const uint64_t start = heardFrames();
      Track t;
      const uint64_t length = p.lengthSamples;
      for (int k = 1;; ++k) {
        const uint64_t f = static_cast<uint64_t>(std::llround(k * readMs * rate / 1000));
        if (f > length + rate / 10) break;
        step(static_cast<int>(start + f - heardFrames()));
        for (int n = ofSoundTakeOnsets(got, 64), j = 0; j < n; ++j)
          t.onsets.push_back({got[j].seconds - start / double(rate), got[j].strength, got[j].lowShare});
        for (int n = ofSoundTakeLowOnsets(got, 64), j = 0; j < n; ++j)
          t.lowOnsets.push_back({got[j].seconds - start / double(rate), got[j].strength, got[j].lowShare});
      }
      tracks.push_back(t);
    }
    return tracks;
  }
};

// Read every 5 ms and every 33 ms of heard time, a 120 BPM track after a 90 BPM one reports the
// same onsets as when it plays alone on a fresh engine, wherever it starts; every kick of both is
// reported once, with nothing else in the 200 ms after it.
TEST_F(RhythmTracks, AnotherSoundStartsAfreshAndEachKickIsReportedOnce) {
  const BeatMusic slow = makeBeatMusic(90, 15), fast = makeBeatMusic(120, 15);
  const std::string a = write(slow.samples), b = write(fast.samples);
  ofSoundCloseEngine();
  const Track alone = playInTurn({b}, 5, 0)[0];
  const auto same = [](const std::vector<ofOnset>& x, const std::vector<ofOnset>& y, const char* what) {
    ASSERT_EQ(x.size(), y.size()) << what;
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_NEAR(x[i].seconds, y[i].seconds, 1e-9) << what << " " << i;
      EXPECT_EQ(x[i].strength, y[i].strength) << what << " " << i;
      EXPECT_EQ(x[i].lowShare, y[i].lowShare) << what << " " << i;
    }
  };
  for (int gap : {0, 1234}) {
    for (double ms : {5.0, 33.0}) {
      SCOPED_TRACE("read every " + std::to_string(ms) + " ms, " + std::to_string(gap) + " frames between");
      ofSoundCloseEngine();
      const std::vector<Track> t = playInTurn({a, b}, ms, gap);
      same(t[1].onsets, alone.onsets, "all");
      same(t[1].lowOnsets, alone.lowOnsets, "low");
      for (int i = 0; i < 2; ++i) {
        const BeatMusic& m = i ? fast : slow;
        for (const std::vector<ofOnset>* onsets : {&t[i].onsets, &t[i].lowOnsets})
          for (double kick : m.kicks) {
            const auto count = [&](double from, double to) {
              return std::count_if(onsets->begin(), onsets->end(),
                                   [&](const ofOnset& o) { return o.seconds - kick >= from && o.seconds - kick < to; });
            };
            EXPECT_EQ(count(-0.02, 0.02), 1) << m.bpm << " BPM, kick at " << kick;
            EXPECT_EQ(count(0.02, 0.2), 0) << m.bpm << " BPM, after the kick at " << kick;
          }
      }
    }
  }
  std::printf("120 BPM: %zu kicks, %zu onsets, %zu low onsets\n", fast.kicks.size(), alone.onsets.size(),
              alone.lowOnsets.size());
}

// A track queued to follow gaplessly is the same piece of music: the tempo found goes on across
// the join, where a track started anew has none for its first seconds.
TEST_F(RhythmTracks, AQueuedTrackGoesOnWithTheAnalysis) {
  const BeatMusic m = makeBeatMusic(120, 6);
  const std::string path = write(m.samples);
  ofSoundPlayer first, next;
  first.loadFile(path, false);
  next.loadFile(path, false);
  // Read 30 times a second for `seconds`; the tempo at the end.
  const auto listen = [&](double seconds) {
    for (int k = 0; k < seconds * 30; ++k) {
      step(rate / 30);
      ofSoundGetTempo();
    }
    return ofSoundGetTempo();
  };
  first.play();
  ASSERT_TRUE(next.playAfter(first));
  ASSERT_NEAR(listen(m.samples.size() / double(rate) - 1), 120, 2.4);
  EXPECT_NEAR(listen(2), 120, 2.4);  // a second into the queued track
  EXPECT_NEAR(listen(3), 120, 2.4);  // music still: after silence the tempo would be gone
  next.stop();
  first.play();  // nothing else plays: afresh
  EXPECT_EQ(listen(1), 0.0f);
}

// How much of each onset's energy lies below 200 Hz: the kicks (with their bass notes) near 1,
// the snares, whose body is at 185 Hz, clearly lower.
TEST_F(Rhythm, TheLowShareTellsKicksFromSnares) {
  const BeatMusic m = makeBeatMusic(90, 12);  // kicks on beats 1 and 3, snares alone on 2 and 4
  const Heard h = run(write(m.samples), 60);
  const double beat = 60 / m.bpm;
  float leastKick = 1, mostSnare = 0;
  int kicks = 0, snares = 0;
  for (const ofOnset& o : h.onsets) {
    const long beats = std::lround(o.seconds / beat);
    if (std::fabs(o.seconds - beats * beat) > 0.02 || o.seconds > m.samples.size() / double(rate) - 0.5) continue;
    EXPECT_GE(o.lowShare, 0.0f);
    EXPECT_LE(o.lowShare, 1.0f);
    if (beats % 2 == 0) leastKick = std::min(leastKick, o.lowShare), ++kicks;
    else mostSnare = std::max(mostSnare, o.lowShare), ++snares;
  }
  EXPECT_EQ(kicks, static_cast<int>(m.kicks.size()));
  EXPECT_GE(snares, kicks - 1);
  EXPECT_GE(leastKick, 0.9f);
  EXPECT_LE(mostSnare, 0.75f);
  std::printf("low share: kicks %.3f at least, snares %.3f at most\n", leastKick, mostSnare);
}

// A render at 60 frames a second mixes the sound ahead of its picture (ofSoundStepAhead): each
// kick's onset is taken by the first frame whose heard moment is past it, the beat phase is near 0
// there, and heard time is the picture's.
TEST_F(Rhythm, InARenderEachKickComesOutOnTheFrameInWhichItIsHeard) {
  constexpr int fps = 60, ahead = 3;  // 3 pictures of 800 frames: at least OF_SOUND_RENDER_AHEAD
  static_assert(ahead * rate / fps >= OF_SOUND_RENDER_AHEAD, "as far ahead as a render mixes");
  const BeatMusic m = makeBeatMusic(120, 12);
  const std::string path = write(m.samples);
  ofSoundPlayer p;
  p.loadFile(path, false);
  const auto soundAt = [](long frame) { return static_cast<uint64_t>(frame) * rate / fps; };
  // The music starts half a picture in, so that every kick lies half-way between two pictures.
  const long start = 400;
  ASSERT_TRUE(ofSoundStepAhead(nullptr, start, 0));
  p.play();
  ASSERT_TRUE(ofSoundStepAhead(nullptr, static_cast<int>(soundAt(ahead)) - start, static_cast<int>(soundAt(ahead))));
  std::vector<long> takenAt;  // the frame that took each onset
  std::vector<ofOnset> onsets;
  std::vector<float> phaseAfter, phaseBefore;
  ofOnset got[16];
  for (long frame = 1; soundAt(frame) < start + m.samples.size(); ++frame) {
    ASSERT_TRUE(ofSoundStepAhead(nullptr, static_cast<int>(soundAt(frame + ahead) - soundAt(frame + ahead - 1)),
                                 static_cast<int>(soundAt(frame + ahead) - soundAt(frame))));
    ASSERT_EQ(ofSoundGetHeardFrames(), soundAt(frame));
    for (int n = ofSoundTakeLowOnsets(got, 16), k = 0; k < n; ++k) {
      onsets.push_back(got[k]);
      takenAt.push_back(frame);
    }
    const double heard = (soundAt(frame) - start) / double(rate);
    for (double kick : m.kicks)
      if (kick >= 8) {
        if (heard > kick && heard - kick < 1.0 / fps) phaseAfter.push_back(ofSoundGetBeatPhase());
        if (heard < kick && kick - heard < 1.0 / fps) phaseBefore.push_back(ofSoundGetBeatPhase());
      }
  }
  for (double kick : m.kicks) {
    const double heardAt = kick + start / double(rate);
    const long frame = static_cast<long>(std::ceil(heardAt * fps));  // the first picture after it
    int found = 0;
    for (size_t i = 0; i < onsets.size(); ++i)
      if (std::fabs(onsets[i].seconds - heardAt) <= 0.005) {
        ++found;
        EXPECT_EQ(takenAt[i], frame) << "kick at " << kick;
      }
    EXPECT_EQ(found, 1) << "kick at " << kick;
  }
  ASSERT_FALSE(phaseAfter.empty());
  for (float phase : phaseAfter) EXPECT_LT(phase, 0.05f);
  for (float phase : phaseBefore) EXPECT_GT(phase, 0.95f);
}
