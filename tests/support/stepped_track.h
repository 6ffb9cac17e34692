#pragma once
// The stepped track, whose second k holds a tone centred on band 8 + 3k of 128, and which of its
// seconds a visualiser started with --seed steppedSeed shows: the strands of that tone's bands
// stand at the top edge of its window.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/sound_files.h"
#include "support/x_session.h"
#include "utils/random.h"

constexpr int steppedSeed = 4242;
constexpr int steppedSegments = 40;

// Second k of the stepped track holds a tone centred on this band.
inline int segmentBand(int k) { return 8 + 3 * k; }

// Where the program puts its strands with the seed: the same draws in the same order.
struct Strands {
  float x[128], rest[128];
  Strands() {
    ofSetRandomSeed(steppedSeed);
    for (int i = 0; i < 128; ++i) {
      x[i] = ofRandomRange(0, 1000);
      rest[i] = ofRandomRange(400, 600);
    }
  }
};

// Writes the track of steppedSegments one-second tones as `name` and returns its path.
inline std::string steppedTrack(const SoundFiles& files, const std::string& name = "stepped.wav") {
  std::string parts;
  for (int k = 0; k < steppedSegments; ++k) {
    const std::string part = "part" + std::to_string(k) + ".wav";
    files.sine(part, segmentBand(k) * 187.5, 48000, 2, 48000, 0.3);
    parts += " '" + files.path(part) + "'";
  }
  SoundFiles::run("sox" + parts + " '" + files.path(name) + "'");
  return files.path(name);
}

// The second of the stepped track that the window on a screen of that size shows, from which
// strands stand at the top edge (a tone lifts its band and the two next to it); -1 when none is.
inline int heardSegment(const XSession& x, Window window, const Strands& strands, int screenWidth, int screenHeight) {
  const auto origin = x.windowOrigin(window);
  // The rows around the top edge where lifted tips stop, across the screen.
  const int top = std::min(std::max(origin.second + 15, 0), screenHeight - 11);
  const std::vector<uint8_t> rows = x.grab(0, top, screenWidth, 11);
  const auto redAt = [&](float stripX) {
    const int centre = origin.first + static_cast<int>(std::lround(stripX));
    for (int y = 3; y <= 7; ++y)
      for (int xx = centre - 2; xx <= centre + 2; ++xx) {
        if (xx < 0 || xx >= screenWidth) continue;
        const uint8_t* p = &rows[(static_cast<size_t>(y) * screenWidth + xx) * 3];
        if (p[0] > 150 && p[0] > p[1] + 60) return true;
      }
    return false;
  };
  int best = -1, bestCount = 1;
  for (int k = 0; k < steppedSegments; ++k) {
    int count = 0;
    for (int b = segmentBand(k) - 1; b <= segmentBand(k) + 1; ++b) count += redAt(strands.x[b]);
    if (count > bestCount) {
      best = k;
      bestCount = count;
    }
  }
  return best;
}
