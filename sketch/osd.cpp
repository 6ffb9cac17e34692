#include "osd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Sizes in scene pixels.
constexpr float titleSize = 44, artistSize = 28, statusSize = 22;
constexpr float margin = 24;
constexpr int titleShownMs = 4000, volumeShownMs = 1500;

// Opacity ms after a text appeared: in over inMs, held until holdMs, out over the next 500 ms.
float fade(int ms, int inMs, int holdMs) {
  if (ms < 0) return 0;
  if (ms < inMs) return static_cast<float>(ms) / inMs;
  if (ms < holdMs) return 1;
  return std::max(0.0f, 1 - (ms - holdMs) / 500.0f);
}

int alphaOf(float opacity, int full) { return static_cast<int>(opacity * full + 0.5f); }
}  // namespace

void lumetraOsd::show(const std::string& shownTitle, const std::string& shownArtist, const std::string& shownHeading) {
  title = shownTitle;
  artist = shownArtist;
  heading = shownHeading;
  line.reserve(heading.size() + 64);
  startedMs = ofElapsedMillis();
}

void lumetraOsd::trackStarted(const lumetraPlayer& player) {
  show(player.title(), player.artist(), player.heading());
  listeningTo = false;
}

void lumetraOsd::listening(const std::string& source) {
  const std::string name = "listening to " + source;
  show(name, "", name);
  listeningTo = true;
}

void lumetraOsd::toggleStatus() { status = !status; }

void lumetraOsd::volumeChanged() { volumeMs = ofElapsedMillis(); }

bool lumetraOsd::changing() const {
  const int now = ofElapsedMillis();
  return (startedMs >= 0 && fade(now - startedMs, 250, titleShownMs) > 0) ||
         (volumeMs >= 0 && fade(now - volumeMs, 1, volumeShownMs) > 0);
}

void lumetraOsd::fit(float scale) {
  if (scale == fontScale) return;
  fontScale = scale;
  titleFont.load("DejaVu Sans:bold", titleSize * scale);
  artistFont.load("DejaVu Sans", artistSize * scale);
  statusFont.load("DejaVu Sans", statusSize * scale);
}

void lumetraOsd::banded(const ofFont& font, const std::string& text, float sceneWidth, float bandBottom,
                        float bandHeight, float alpha, bool right) {
  const float width = font.width(text);
  const float x = right ? sceneWidth - width - margin * fontScale
                        : std::max(margin * fontScale, (sceneWidth - width) / 2);
  ofSetDrawColor(0, 0, 0, alphaOf(alpha, 150));
  if (right)
    ofPaintRect(x - margin * fontScale / 2, bandBottom - bandHeight, width + margin * fontScale, bandHeight);
  else
    ofPaintRect(0, bandBottom - bandHeight, sceneWidth, bandHeight);
  // The text's line box centred in the band.
  const float baseline = bandBottom - (bandHeight - font.ascent() - font.descent()) / 2 - font.descent();
  ofSetDrawColor(255, 255, 255, alphaOf(alpha, 255));
  font.draw(text, x, baseline);
}

void lumetraOsd::draw(int sceneSize, float scale, const lumetraPlayer& player) {
  const int now = ofElapsedMillis();
  const float titleAlpha = startedMs >= 0 ? fade(now - startedMs, 250, titleShownMs) : 0;
  const float volumeAlpha = volumeMs >= 0 ? fade(now - volumeMs, 1, volumeShownMs) : 0;
  if (titleAlpha <= 0 && volumeAlpha <= 0 && !status) return;
  fit(scale);
  ofSaveStyle();
  ofSaveTransform();
  // View pixels from the scene's corner, so that glyphs land on whole pixels at any scale.
  ofScaleAxes(1 / scale, 1 / scale, 1);
  ofEnableFill();
  const float width = sceneSize * scale;
  float bottom = sceneSize * scale;  // the lowest row not yet used
  char text[96];
  if (status) {
    const double total = player.lengthSeconds();
    line.assign(heading);
    if (!listeningTo) {
      // Whole seconds passed, as a clock shows them.
      const std::string elapsed = ofClockText(std::floor(player.elapsedSeconds()));
      std::snprintf(text, sizeof text, "   %s / %s", elapsed.c_str(), ofClockText(std::floor(total)).c_str());
      line.append(text);
    }
    if (volumeMs >= 0) {
      std::snprintf(text, sizeof text, "   volume %d%%", static_cast<int>(player.heardVolume() * 100 + 0.5f));
      line.append(text);
    }
    const float band = statusSize * 2 * scale;
    banded(statusFont, line, width, bottom, band, 1);
    if (!listeningTo && total > 0) {
      ofSetDrawColor(255, 255, 255, 220);
      ofPaintRect(0, bottom - 3 * scale, width * std::min(1.0f, player.position()), 3 * scale);
    }
    bottom -= band;
  } else if (volumeAlpha > 0) {
    std::snprintf(text, sizeof text, "volume %d%%", static_cast<int>(player.heardVolume() * 100 + 0.5f));
    line.assign(text);
    const float band = statusSize * 2 * scale;
    banded(statusFont, line, width, bottom, band, volumeAlpha, true);
    bottom -= band;
  }
  if (titleAlpha > 0) {
    if (!artist.empty()) {
      const float band = artistSize * 1.6f * scale;
      banded(artistFont, artist, width, bottom, band, titleAlpha);
      bottom -= band;
    }
    banded(titleFont, title, width, bottom, titleSize * 1.6f * scale, titleAlpha);
  }
  ofRestoreTransform();
  ofRestoreStyle();
}
