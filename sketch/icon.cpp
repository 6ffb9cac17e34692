#include "icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// A strand as the window draws it: an S from its tip down to the bottom edge; x and the tip's
// height as fractions of the icon, the bulge as a fraction of its width.
struct Strand {
  float x, top, bulge;
};
constexpr Strand strands[] = {{0.2f, 0.45f, 0.07f}, {0.37f, 0.2f, 0.08f}, {0.53f, 0.55f, 0.06f},
                              {0.68f, 0.3f, 0.09f}, {0.83f, 0.5f, 0.07f}};

// The point of the strand a fraction t of the way from its tip to the bottom edge, in units of
// the icon's size.
void strandPoint(const Strand& strand, float t, float& x, float& y) {
  y = strand.top + (1 - strand.top) * t;
  x = strand.x - strand.bulge * std::sin(2 * static_cast<float>(M_PI) * t);
}

// The lines are 1/32 of the icon wide; a tip's glow fades as exp(-(d / (size / glowDivisor))^2),
// white with a little red.
constexpr float lineWidth = 1.0f / 32, glowDivisor = 10, glowGreenBlue = 0.9f;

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
      strandPoint(strand, static_cast<float>(i) / (samples - 1), px[i], py[i]);
      px[i] *= s;
      py[i] *= s;
    }
    // Only pixels within a couple of pixels of a sample can be covered by the line.
    for (int i = 0; i < samples; ++i)
      for (int y = static_cast<int>(py[i]) - 2; y <= static_cast<int>(py[i]) + 2; ++y)
        for (int x = static_cast<int>(px[i]) - 2; x <= static_cast<int>(px[i]) + 2; ++x) {
          if (x < 0 || y < 0 || x >= size || y >= size) continue;
          const float distance = std::hypot(x + 0.5f - px[i], y + 0.5f - py[i]);
          float& r = red[static_cast<size_t>(y) * size + x];
          r = std::max(r, coverage(distance, s * lineWidth / 2));
        }
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float tip = std::hypot(x + 0.5f - px[0], y + 0.5f - py[0]) / (s / glowDivisor);
        float& w = white[static_cast<size_t>(y) * size + x];
        w = std::max(w, std::exp(-tip * tip));
      }
  }
  std::vector<uint32_t> argb(red.size());
  for (size_t i = 0; i < argb.size(); ++i) {
    const auto channel = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    const float w = white[i], r = std::max(red[i], w);
    argb[i] = 0xFF000000u | channel(r) << 16 | channel(w * glowGreenBlue) << 8 | channel(w * glowGreenBlue);
  }
  return argb;
}

std::string lumetraIconSvg(int size) {
  const auto number = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return std::string(text);
  };
  const float s = static_cast<float>(size);
  const std::string side = std::to_string(size);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side +
                    "\" viewBox=\"0 0 " + side + " " + side + "\">\n";
  // The glow as a radial gradient: exp(-(d / radius)^2) sampled at a few distances.
  svg += "<defs><radialGradient id=\"glow\">";
  const int green = static_cast<int>(std::lround(255 * glowGreenBlue));
  for (float d = 0; d <= 2.01f; d += 0.25f)
    svg += "<stop offset=\"" + number(d / 2) + "\" stop-color=\"rgb(255," + std::to_string(green) + "," +
           std::to_string(green) + ")\" stop-opacity=\"" + number(std::exp(-d * d)) + "\"/>";
  svg += "</radialGradient></defs>\n";
  svg += "<rect width=\"" + side + "\" height=\"" + side + "\" fill=\"#000\"/>\n";
  std::string glows;
  for (const Strand& strand : strands) {
    constexpr int samples = 48;
    svg += "<polyline fill=\"none\" stroke=\"#f00\" stroke-width=\"" + number(s * lineWidth) +
           "\" stroke-linecap=\"round\" points=\"";
    for (int i = 0; i < samples; ++i) {
      float x = 0, y = 0;
      strandPoint(strand, static_cast<float>(i) / (samples - 1), x, y);
      svg += (i ? " " : "") + number(x * s) + "," + number(y * s);
    }
    svg += "\"/>\n";
    float x = 0, y = 0;
    strandPoint(strand, 0, x, y);
    glows += "<circle cx=\"" + number(x * s) + "\" cy=\"" + number(y * s) + "\" r=\"" +
             number(2 * s / glowDivisor) + "\" fill=\"url(#glow)\"/>\n";
  }
  return svg + glows + "</svg>\n";
}
