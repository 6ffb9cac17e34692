/*
 * Draws the text laid over the picture: a track's title and artist that fade in, hold and fade
 * out, a short-lived volume label, and a status line shown while it is toggled on. show() and the
 * calls built on it store the texts and restart the title's clock. draw(), called each frame,
 * reloads the fonts only when the scene's scale changes (fit) and rewraps or reshortens the texts
 * only when their width changes (fitTexts). It then stacks translucent bands upward from the
 * scene's bottom edge through banded().
 */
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

// Rounds to the nearest step: opacity 0.5 of 255 gives 128.
int alphaOf(float opacity, int full) { return static_cast<int>(opacity * full + 0.5f); }
}  // namespace

void lumetraOsd::show(const std::string& shownTitle, const std::string& shownArtist, const std::string& shownHeading) {
  title = shownTitle;
  artist = shownArtist;
  heading = shownHeading;
  fittedRoom = headingRoom = -1;  // fitted again at the next frame
  // Restarts the title's fade from zero.
  startedMs = ofElapsedMillis();
}

void lumetraOsd::trackStarted(const lumetraPlayer& player) {
  show(player.title(), player.artist(), player.heading());
  // A played track shows the clock, the progress bar and the cover; listeningTo hides them.
  listeningTo = false;
}

void lumetraOsd::listening(const std::string& source) {
  const std::string name = "listening to " + source;
  // Title and heading are both 'listening to SOURCE' and the artist is empty, so no artist band is
  // drawn.
  show(name, "", name);
  listeningTo = true;
}

void lumetraOsd::desktopPlays(const std::string& playedTitle, const std::string& playedArtist) {
  show(playedTitle, playedArtist, lumetraHeading(playedTitle, playedArtist));
  listeningTo = true;
}

void lumetraOsd::toggleStatus() { status = !status; }

void lumetraOsd::volumeChanged() { volumeMs = ofElapsedMillis(); }

bool lumetraOsd::changing() const {
  const int now = ofElapsedMillis();
  // True while the title or the volume label has any opacity; the status line alone does not
  // count, though draw keeps drawing it.
  return (startedMs >= 0 && fade(now - startedMs, 250, titleShownMs) > 0) ||
         (volumeMs >= 0 && fade(now - volumeMs, 1, volumeShownMs) > 0);
}

void lumetraOsd::fit(float scale) {
  // Fonts are reloaded only when the scale changes; scale 0.5 gives a 22-pixel title, a 14-pixel
  // artist and an 11-pixel status font. New sizes change every text's width, so both cached
  // fittings are dropped.
  if (scale == fontScale) return;
  fontScale = scale;
  titleFont.load("DejaVu Sans:bold", titleSize * scale);
  artistFont.load("DejaVu Sans", artistSize * scale);
  statusFont.load("DejaVu Sans", statusSize * scale);
  fittedRoom = headingRoom = -1;
}

void lumetraOsd::fitTexts(float room) {
  // The title's lines and the shortened artist depend only on room, so they are rebuilt only when
  // it changes; the status heading's room derives from this one, so it is refitted too.
  if (room == fittedRoom) return;
  fittedRoom = room;
  titleLines = titleFont.wrap(title, room, 2);
  artistLine = artistFont.shorten(artist, room);
  headingRoom = -1;
}

float lumetraOsd::banded(const ofFont& font, const std::string* lines, int count, float viewWidth, float bandBottom,
                         float bandHeight, float alpha, bool right, float lead) {
  const float gap = margin * fontScale;
  // Extra lines stack below the first, and the band grows upward by their height, so the last line
  // sits where a single line would.
  const float more = (count - 1) * font.lineHeight();
  ofSetDrawColor(0, 0, 0, alphaOf(alpha, 150));
  // Right-aligned, the band fits the first line alone, with half a gap of padding on each side of
  // the text; otherwise it spans the whole width.
  if (right) {
    const float width = font.width(lines[0]);
    ofPaintRect(viewWidth - width - gap * 1.5f, bandBottom - bandHeight, width + gap, bandHeight);
  } else {
    ofPaintRect(0, bandBottom - bandHeight - more, viewWidth, bandHeight + more);
  }
  // The lines' box centred in the band.
  float baseline = bandBottom - (bandHeight - font.ascent() - font.descent()) / 2 - font.descent() - more;
  // With a 44-pixel band, ascent 16 and descent 4, the baseline above lies 16 above bandBottom,
  // leaving 12 pixels over and under the glyphs.
  ofSetDrawColor(255, 255, 255, alphaOf(alpha, 255));
  float first = 0;
  for (int k = 0; k < count; ++k, baseline += font.lineHeight()) {
    // lead, room kept free before the first line only, counts in its width, so the cover and the
    // text are centred together; a centred line never starts nearer than gap to the left edge.
    const float free = k == 0 ? lead : 0, width = font.width(lines[k]) + free;
    const float x = right ? viewWidth - width - gap : std::max(gap, (viewWidth - width) / 2);
    font.draw(lines[k], x + free, baseline);
    if (k == 0) first = x;
  }
  // Where the first line's lead begins, so that the caller can put the thumbnail there.
  return first;
}

void lumetraOsd::draw(const ofFitRect& scene, int viewWidth, int viewHeight, const lumetraPlayer& player,
                      const ofTexture* thumbnail) {
  const int now = ofElapsedMillis();
  const float titleAlpha = startedMs >= 0 ? fade(now - startedMs, 250, titleShownMs) : 0;
  const float volumeAlpha = volumeMs >= 0 ? fade(now - volumeMs, 1, volumeShownMs) : 0;
  // With nothing visible, the font and style work is skipped.
  if (titleAlpha <= 0 && volumeAlpha <= 0 && !status) return;
  const float scale = scene.scale;
  fit(scale);
  ofSaveStyle();
  // View pixels, so that glyphs land on whole pixels at any scale and the text may use the whole
  // width of a wide view.
  if (scene.x != 0 || scene.y != 0 || scene.scale != 1)
    ofApplySceneProjection(viewWidth, viewHeight, viewWidth, viewHeight);
  ofEnableFill();
  const float width = static_cast<float>(viewWidth);
  fitTexts(width - 2 * margin * scale);
  float bottom = static_cast<float>(scene.y + scene.height);  // the lowest row not yet used
  char text[96];
  if (status) {
    const double total = player.lengthSeconds();
    times.clear();
    if (!listeningTo) {
      // Whole seconds passed, as a clock shows them.
      const std::string elapsed = ofClockText(std::floor(player.elapsedSeconds()));
      std::snprintf(text, sizeof text, "   %s / %s", elapsed.c_str(), ofClockText(std::floor(total)).c_str());
      times.append(text);
    }
    // The volume joins the status line only once it has changed.
    if (volumeMs >= 0) {
      // heardVolume is a fraction rounded to percent: 0.456 gives 46.
      std::snprintf(text, sizeof text, "   volume %d%%", static_cast<int>(player.heardVolume() * 100 + 0.5f));
      times.append(text);
    }
    // The cover's thumbnail before the heading, a little smaller than the band.
    const float band = statusSize * 2 * scale, inset = 5 * scale;
    const bool cover = thumbnail && thumbnail->isAllocated() && !listeningTo;
    const float side = cover ? band - 2 * inset : 0, lead = cover ? side + margin * scale / 2 : 0;
    // The times and the volume stay whole; the heading gives way.
    const float room = fittedRoom - statusFont.font().width(times) - lead;
    // The heading is reshortened only when its room changes, as when the times widen or the texts
    // were refitted.
    if (room != headingRoom) {
      headingRoom = room;
      statusHeading = statusFont.shorten(heading, room);
    }
    line.assign(statusHeading).append(times);
    const float left = banded(statusFont.font(), &line, 1, width, bottom, band, 1, false, lead);
    if (cover) {
      ofSetDrawColor(255, 255, 255);
      // side is the band less an inset on each side, so the thumbnail sits inside the band.
      thumbnail->draw(left, bottom - band + inset, side, side);
    }
    if (!listeningTo && total > 0) {
      ofSetDrawColor(255, 255, 255, 220);
      // A progress bar 3 pixels high at scale 1 along the band's foot, its width clamped at the
      // full view.
      ofPaintRect(0, bottom - 3 * scale, width * std::min(1.0f, player.position()), 3 * scale);
    }
    bottom -= band;
  } else if (volumeAlpha > 0) {
    std::snprintf(text, sizeof text, "volume %d%%", static_cast<int>(player.heardVolume() * 100 + 0.5f));
    line.assign(text);
    const float band = statusSize * 2 * scale;
    banded(statusFont.font(), &line, 1, width, bottom, band, volumeAlpha, true);
    bottom -= band;
  }
  if (titleAlpha > 0 && !titleLines.empty()) {
    // The artist band is drawn first so that it sits below the title's, above any status or volume
    // band.
    if (!artistLine.empty()) {
      const float band = artistSize * 1.6f * scale;
      banded(artistFont.font(), &artistLine, 1, width, bottom, band, titleAlpha);
      bottom -= band;
    }
    banded(titleFont.font(), titleLines.data(), static_cast<int>(titleLines.size()), width, bottom,
           titleSize * 1.6f * scale, titleAlpha);
  }
  ofRestoreStyle();
}
