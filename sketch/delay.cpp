#include "delay.h"

#include <algorithm>

void lumetraDelayLine::start(int delay, int bandCount) {
  delayMs = delay;
  bands = bandCount;
  // At most one spectrum is kept per millisecond, so delayMs + 1 slots always reach back far
  // enough, whatever the frame rate.
  const int slots = delay + 1;
  times.assign(slots, 0);
  values.assign(static_cast<size_t>(slots) * bands, 0.0f);
  silence.assign(bands, 0.0f);
  newest = -1;
  stored = 0;
}

const float* lumetraDelayLine::pass(const float* latest, int nowMs) {
  const int slots = static_cast<int>(times.size());
  if (slots == 0) return latest;
  if (newest < 0 || nowMs != times[newest]) {
    newest = (newest + 1) % slots;
    stored = std::min(stored + 1, slots);
  }
  times[newest] = nowMs;
  std::copy(latest, latest + bands, values.begin() + static_cast<long>(newest) * bands);
  for (int back = 0; back < stored; ++back) {
    const int slot = (newest - back + slots) % slots;
    if (nowMs - times[slot] >= delayMs) return &values[static_cast<size_t>(slot) * bands];
  }
  return silence.data();
}
