#pragma once
// What the visualiser's screen shows, read from a grabbed 1000 x 1000 RGB picture.
#include <cstddef>
#include <cstdint>
#include <vector>

// Bright pixels (the glows' white and red circles) in the top 40 rows, which only strands lifted
// to the top (y = 20) reach: some 300 to 500 per strand.
inline size_t glowAtTheTop(const std::vector<uint8_t>& rgb) {
  size_t bright = 0;
  for (size_t i = 0; i < 1000 * 40 * 3; i += 3) bright += rgb[i] > 100;
  return bright;
}
