#pragma once
// Kicks as they are heard: the strong low onsets of the rhythm analysis (sound/rhythm.h), the
// latest kept with its time on the heard clock.
#include "framework.h"

struct lumetraKick {
  // Takes the low onsets heard since the previous call; the latest strong one is the kick.
  void follow();
  // How far the latest kick is through `seconds` of heard time at heard moment `now`: 0 at the
  // kick, 1 and more after (and before any kick).
  double through(double now, double seconds) const;

  double at = -1;        // heard seconds of the latest kick; -1 none yet
  float strength = 0;    // its strength, 0..1
  ofOnset onsets[16] = {};
};
