#include "icon.h"

#include <algorithm>
#include <cmath>

namespace {
// A strand as the window draws it: an S from its tip down to the bottom edge; x and the tip's
// height as fractions of the icon, the bulge as a fraction of its width.
struct Strand {
  float x, top, bulge;
};
constexpr Strand strands[] = {{0.2f, 0.45f, 0.07f}, {0.37f, 0.2f, 0.08f}, {0.53f, 0.55f, 0.06f},
                              {0.68f, 0.3f, 0.09f}, {0.83f, 0.5f, 0.07f}};

float coverage(float distance, float halfWidth) { return std::clamp(halfWidth + 0.5f - distance, 0.0f, 1.0f); }
}  // namespace

std::vector<uint32_t> lumetraIcon(int size) {
  const float s = static_cast<float>(size);
  std::vector<float> red(static_cast<size_t>(size) * size), white(red.size());
  for (const Strand& strand : strands) {
    // The S sampled densely; each pixel takes the distance to the nearest sample.
    constexpr int samples = 96;
    float px[samples], py[samples];
    for (int i = 0; i < samples; ++i) {
      const float t = static_cast<float>(i) / (samples - 1);
      py[i] = (strand.top + (1 - strand.top) * t) * s;
      px[i] = (strand.x - strand.bulge * std::sin(2 * static_cast<float>(M_PI) * t)) * s;
    }
    // Only pixels within a couple of pixels of a sample can be covered by the line.
    for (int i = 0; i < samples; ++i)
      for (int y = static_cast<int>(py[i]) - 2; y <= static_cast<int>(py[i]) + 2; ++y)
        for (int x = static_cast<int>(px[i]) - 2; x <= static_cast<int>(px[i]) + 2; ++x) {
          if (x < 0 || y < 0 || x >= size || y >= size) continue;
          const float distance = std::hypot(x + 0.5f - px[i], y + 0.5f - py[i]);
          float& r = red[static_cast<size_t>(y) * size + x];
          r = std::max(r, coverage(distance, s / 64));
        }
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float tip = std::hypot(x + 0.5f - px[0], y + 0.5f - py[0]) / (s / 10);
        float& w = white[static_cast<size_t>(y) * size + x];
        w = std::max(w, std::exp(-tip * tip));
      }
  }
  std::vector<uint32_t> argb(red.size());
  for (size_t i = 0; i < argb.size(); ++i) {
    const auto channel = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    const float w = white[i], r = std::max(red[i], w);
    argb[i] = 0xFF000000u | channel(r) << 16 | channel(w * 0.9f) << 8 | channel(w * 0.9f);
  }
  return argb;
}
