#include "background.h"

#include <algorithm>

namespace {
// Pictures are prepared at this many pixels a side: blurred and scaled up by the texture, a
// larger one would look the same. The thumbnail is drawn from it too.
constexpr int squareSide = 160;
constexpr int blurRadius = 7;  // in square pixels, three box passes: a soft Gaussian
constexpr float darkness = 0.42f;  // the colours kept
constexpr int fadeMs = 1000;

// The middle square of the picture, scaled to squareSide.
void toSquare(ofImage& picture, std::vector<unsigned char>& square) {
  const int w = picture.getWidth(), h = picture.getHeight(), side = std::min(w, h);
  picture.crop((w - side) / 2, (h - side) / 2, side, side);
  picture.resize(squareSide, squareSide);
  square = picture.getPixels();
}

// One box pass along rows (step 4) or columns (step 4 * side) of the square, edges repeated.
void boxPass(std::vector<unsigned char>& px, std::vector<int>& line, size_t step, size_t across) {
  const int n = squareSide, r = blurRadius;
  for (int l = 0; l < n; ++l)
    for (int c = 0; c < 3; ++c) {
      unsigned char* at = &px[l * across + c];
      for (int i = 0; i < n; ++i) line[i] = at[i * step];
      int sum = line[0] * (r + 1);
      for (int i = 1; i <= r; ++i) sum += line[std::min(i, n - 1)];
      for (int i = 0; i < n; ++i) {
        at[i * step] = static_cast<unsigned char>(sum / (2 * r + 1));
        sum += line[std::min(i + r + 1, n - 1)] - line[std::max(i - r, 0)];
      }
    }
}

std::vector<unsigned char> blurredAndDark(std::vector<unsigned char> px) {
  std::vector<int> line(squareSide);
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(px, line, 4, 4 * squareSide);
    boxPass(px, line, 4 * squareSide, 4);
  }
  for (size_t i = 0; i < px.size(); i += 4) {
    for (int c = 0; c < 3; ++c) px[i + c] = static_cast<unsigned char>(px[i + c] * darkness + 0.5f);
    px[i + 3] = 255;
  }
  return px;
}
}  // namespace

lumetraBackground::lumetraBackground() : reader(toSquare) {}

void lumetraBackground::choose(const std::string& what, bool withThumbnails, bool frameExact) {
  covers = what == "cover";
  thumbnails = withThumbnails;
  waitForCovers = frameExact;
  if (covers || what == "none") return;
  ofImage picture;
  if (!picture.load(what)) return;
  toSquare(picture, square);
  fadeTo(&square);
}

void lumetraBackground::trackStarted(const std::string& soundFile) {
  if (!covers && !thumbnails) return;
  reader.ask(soundFile);
  if (waitForCovers) showCover();
}

void lumetraBackground::showCover() {
  lumetraCoverReader::Cover cover;
  if (!reader.take(cover, waitForCovers)) return;
  if (cover.decoded)
    thumb.loadData(cover.prepared.data(), squareSide, squareSide);
  else
    thumb = ofTexture();
  if (!covers) return;
  // Without a cover the picture stays; a cover that did not decode: black.
  if (cover.decoded) {
    square = std::move(cover.prepared);
    fadeTo(&square);
  } else if (cover.found) {
    fadeTo(nullptr);
  }
}

void lumetraBackground::fadeTo(const std::vector<unsigned char>* pixels) {
  const bool first = !shown.isAllocated() && !previous.isAllocated();
  previous = std::move(shown);
  shown = ofTexture();
  if (pixels) {
    const std::vector<unsigned char> prepared = blurredAndDark(*pixels);
    shown.loadData(prepared.data(), squareSide, squareSide);
  }
  fadeStartMs = first ? -1 : ofElapsedMillis();
  if (first) previous = ofTexture();
}

bool lumetraBackground::changing() const {
  return reader.pending() || (fadeStartMs >= 0 && ofElapsedMillis() - fadeStartMs < fadeMs);
}

void lumetraBackground::draw(float size) {
  showCover();
  const float in = fadeStartMs < 0 ? 1 : std::clamp((ofElapsedMillis() - fadeStartMs) / static_cast<float>(fadeMs), 0.0f, 1.0f);
  if (in >= 1 && previous.isAllocated()) previous = ofTexture();
  if (previous.isAllocated()) {
    // Over the picture before, the new one fades in; to black, the one before fades out.
    ofSetDrawColor(255, 255, 255, shown.isAllocated() ? 255 : static_cast<int>(255 * (1 - in) + 0.5f));
    previous.draw(0, 0, size, size);
  }
  if (shown.isAllocated()) {
    // Opaque once faded in: drawn without blending, which costs a software renderer a full pass.
    if (in >= 1) ofDisableBlending();
    ofSetDrawColor(255, 255, 255, static_cast<int>(255 * in + 0.5f));
    shown.draw(0, 0, size, size);
    if (in >= 1) ofEnableBlending();
  }
}

const ofTexture& lumetraBackground::thumbnail() const { return thumb; }
