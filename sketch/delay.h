#pragma once
// The spectrum as it was a while ago, for outputs that play later than the system reports.
#include <vector>

class lumetraDelayLine {
 public:
  // Keeps enough history to look delayMs back, for spectra of the given band count; allocates
  // all it needs here, once.
  void start(int delayMs, int bands);
  // Stores the bands read at nowMs (ms of the time base) and returns the newest bands read at
  // least delayMs before, or silence while there are none that old yet.
  const float* pass(const float* bands, int nowMs);

 private:
  int delayMs = 0;
  int bands = 0;
  int newest = -1;  // slot of the latest stored bands; -1 before the first
  int stored = 0;   // slots in use
  std::vector<int> times;     // time of each slot's bands
  std::vector<float> values;  // one spectrum per slot
  std::vector<float> silence;
};
