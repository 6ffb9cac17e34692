#include "kick.h"

namespace {
// An onset at least this strong is a kick.
constexpr float kickFloor = 0.4f;
}  // namespace

void lumetraKick::follow() {
  for (int n = ofSoundTakeLowOnsets(onsets, 16), k = 0; k < n; ++k)
    if (onsets[k].strength >= kickFloor) {
      at = onsets[k].seconds;
      strength = onsets[k].strength;
    }
}

double lumetraKick::through(double now, double seconds) const { return at < 0 ? 1 : (now - at) / seconds; }
