/*
 * Holds one picture as RGBA bytes and keeps a texture that follows them. load and loadFromMemory
 * pass encoded bytes to ofDecodeImage, which picks the PNG, JPEG or WebP decoder from the first
 * bytes. save sends the pixels to the PNG writer, or to the JPEG encoder when the name ends in
 * .jpg or .jpeg. crop and resize build new pixels in place. Every path that changes the pixels
 * ends in replace, which clears the upload flag so that the next getTexture or draw uploads them
 * again.
 */
#include "graphics/image.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <type_traits>

#include "graphics/imageCodecs.h"
#include "graphics/pngWriter.h"
#include "utils/datapath.h"
#include "utils/log.h"
#include "utils/pictureFormat.h"

// The product is taken in long long, so a picture of 16384 x 16384 passes the side test but fails
// on 268,435,456 > 256,000,000 pixels.
std::string ofImageSizeProblem(long long width, long long height) {
  if (width <= 0 || height <= 0) return "the picture is empty";
  if (width > OF_IMAGE_MAX_SIDE || height > OF_IMAGE_MAX_SIDE || width * height > OF_IMAGE_MAX_PIXELS)
    return std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than read (at most " +
           std::to_string(OF_IMAGE_MAX_SIDE) + " a side and " + std::to_string(OF_IMAGE_MAX_PIXELS / 1000000) +
           " megapixels)";
  return "";
}

bool ofDecodeImage(const unsigned char* bytes, size_t size, ofImagePixels& out, std::string& reason) {
  switch (ofPictureFormatOf(bytes, size)) {
    case OF_PICTURE_PNG: return ofDecodePng(bytes, size, out, reason);
    case OF_PICTURE_JPEG: return ofDecodeJpeg(bytes, size, out, reason);
    case OF_PICTURE_WEBP: return ofDecodeWebp(bytes, size, out, reason);
    case OF_PICTURE_NONE: break;
  }
  // Only OF_PICTURE_NONE falls through to here; a zero size gets its own reason, so an empty file
  // is not reported as an unknown format.
  reason = size == 0 ? "the file is empty" : "not a PNG, JPEG or WebP picture";
  return false;
}

namespace {
// Callers pass a fresh ofImagePixels, and the decoders leave it empty on failure, so the following
// replace clears the picture.
bool decodeInto(const unsigned char* bytes, size_t size, const std::string& name, ofImagePixels& out) {
  std::string reason;
  if (ofDecodeImage(bytes, size, out, reason)) return true;
  ofLogMessage(OF_ERROR, "ofImage: could not load %s: %s", name.c_str(), reason.c_str());
  return false;
}

// The copy is lowercased, not the caller's path, so "PHOTO.JPG" matches ".jpg".
bool endsWith(std::string text, const char* ending) {
  const size_t n = std::strlen(ending);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}
}  // namespace

bool ofImage::load(const std::string& path) {
  const std::string file = ofResolveDataPath(path);
  // The stream is opened at its end (ate), so tellg gives the file size; a negative tellg is
  // clamped to 0.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  std::vector<unsigned char> bytes(in ? static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)) : 0);
  // Seeks back to the start before reading, because the stream was opened at the end.
  if (in) in.seekg(0).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // This catches both a failed open and a short read; errno comes from the call that failed.
  if (!in) {
    ofLogMessage(OF_ERROR, "ofImage: could not load %s: %s", file.c_str(), std::strerror(errno));
    replace({}, 0, 0);
    return false;
  }
  ofImagePixels decoded;
  const bool ok = decodeInto(bytes.data(), bytes.size(), file, decoded);
  // Runs even when decoding failed: the empty pixels then leave no picture, as the class promises.
  replace(std::move(decoded.rgba), decoded.width, decoded.height);
  return ok;
}

bool ofImage::loadFromMemory(const unsigned char* bytes, size_t size, const std::string& name) {
  ofImagePixels decoded;
  // A null pointer is read as zero bytes, so the format check reports "the file is empty" instead
  // of reading through null.
  const bool ok = decodeInto(bytes, bytes ? size : 0, name, decoded);
  replace(std::move(decoded.rgba), decoded.width, decoded.height);
  return ok;
}

bool ofImage::save(const std::string& path) const {
  if (!isLoaded()) {
    ofLogMessage(OF_ERROR, "ofImage: could not write %s: no picture is loaded", path.c_str());
    return false;
  }
  // Any other ending, including none, writes a 4-channel PNG.
  if (!endsWith(path, ".jpg") && !endsWith(path, ".jpeg"))
    return ofWritePng("ofImage", path, image.pixels.data(), image.width, image.height, 4);
  std::string reason;
  if (ofEncodeJpeg(path, image.pixels.data(), image.width, image.height, 90, reason)) return true;
  ofLogMessage(OF_ERROR, "ofImage: could not write %s: %s", path.c_str(), reason.c_str());
  return false;
}

bool ofImage::isLoaded() const { return !image.pixels.empty(); }

int ofImage::getWidth() const { return image.width; }

int ofImage::getHeight() const { return image.height; }

const std::vector<unsigned char>& ofImage::getPixels() const { return image.pixels; }

// Width and height are forced to 0 with empty pixels, so the getters agree with isLoaded. The
// cleared upload flag makes the next getTexture upload again.
void ofImage::replace(std::vector<unsigned char> pixels, int width, int height) {
  image.pixels = std::move(pixels);
  image.width = image.pixels.empty() ? 0 : width;
  image.height = image.pixels.empty() ? 0 : height;
  image.uploaded = false;
}

// Uploads at most once per change; with no picture, the texture is reset to a default ofTexture
// instead of uploading.
const ofTexture& ofImage::getTexture() {
  if (!image.uploaded) {
    if (isLoaded())
      image.texture.loadData(image.pixels.data(), image.width, image.height);
    else
      image.texture = ofTexture();
    image.uploaded = true;
  }
  return image.texture;
}

void ofImage::draw(float x, float y, float w, float h) { getTexture().draw(x, y, w, h); }

// Clamps the rectangle to the picture. For example, crop(-10, 20, 40, 100) on 100x50 gives left 0,
// top 20, right clamp(30, 0, 100) = 30 and bottom clamp(120, 20, 50) = 50, keeping 30x30. A
// negative width counts as 0.
void ofImage::crop(int x, int y, int width, int height) {
  const int left = std::clamp(x, 0, image.width), top = std::clamp(y, 0, image.height);
  const int right = std::clamp(x + std::max(width, 0), left, image.width);
  const int bottom = std::clamp(y + std::max(height, 0), top, image.height);
  if (right == left || bottom == top) {
    ofLogMessage(OF_ERROR, "ofImage: crop %d,%d %dx%d leaves nothing of a %dx%d picture", x, y, width, height,
                 image.width, image.height);
    return;
  }
  // Nothing to copy, so the pixels and the texture stay as they are.
  if (right - left == image.width && bottom - top == image.height) return;  // the whole picture
  const size_t row = static_cast<size_t>(right - left) * 4;
  std::vector<unsigned char> kept(row * (bottom - top));
  for (int r = top; r < bottom; ++r)
    std::memcpy(&kept[row * (r - top)], &image.pixels[(static_cast<size_t>(r) * image.width + left) * 4], row);
  replace(std::move(kept), right - left, bottom - top);
}

// Resizing: a separable tent filter, one source pixel wide when enlarging (bilinear) and as wide
// as the step when shrinking, so that every source pixel counts (area-like, without the moire of
// point sampling). Colours are weighted by alpha, so transparent pixels leave no dark fringe.
namespace {
// One output sample's filter: the first source index it reads and the normalised weights of the
// source samples from there on.
struct tap {
  int first = 0;
  std::vector<float> weights;
};

// Example from 4 to 2: step 2 and radius 2. Sample 0 is centred at 0.5 and reads j = -1..2 with
// weights 0.25, 0.75, 0.75 and 0.25, normalised to 0.125, 0.375, 0.375 and 0.125. Indexes outside
// the line are clamped by filterLines.
std::vector<tap> tapsFor(int from, int to) {
  std::vector<tap> taps(to);
  const double step = static_cast<double>(from) / to, radius = std::max(step, 1.0);
  for (int i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * step - 0.5;
    const int first = static_cast<int>(std::ceil(centre - radius)), last = static_cast<int>(std::floor(centre + radius));
    taps[i].first = first;
    float sum = 0;
    for (int j = first; j <= last; ++j) {
      const float w = static_cast<float>(std::max(0.0, 1.0 - std::abs(j - centre) / radius));
      taps[i].weights.push_back(w);
      sum += w;
    }
    for (float& w : taps[i].weights) w /= sum;
  }
  return taps;
}

// Filters `lines` lines of `from` RGBA samples (a sample every `along` values, a line every
// `across`) into lines of `to` samples laid out the same way in `out`. Bytes are weighted by their
// alpha as they are read; floats come weighted already.
template <typename Sample>
void filterLines(const Sample* in, int from, size_t along, size_t across, int lines, int to, std::vector<float>& out,
                 size_t outAlong, size_t outAcross) {
  const std::vector<tap> taps = tapsFor(from, to);
  for (int l = 0; l < lines; ++l)
    for (int i = 0; i < to; ++i) {
      float sum[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < taps[i].weights.size(); ++k) {
        // Out-of-range taps read the edge pixel, so the border repeats instead of fading to black.
        const int j = std::clamp(taps[i].first + static_cast<int>(k), 0, from - 1);
        const Sample* px = &in[l * across + j * along];
        // The colour weight for bytes includes alpha/255, which premultiplies on the first pass;
        // the second pass reads these already-weighted floats, so it uses w alone. Alpha is always
        // summed with w.
        const float w = taps[i].weights[k], colour = std::is_same_v<Sample, float> ? w : w * px[3] / 255.0f;
        for (int c = 0; c < 3; ++c) sum[c] += colour * px[c];
        sum[3] += w * px[3];
      }
      // The four channels of a sample stay adjacent in out whatever outAlong is, so one copy
      // writes them.
      std::memcpy(&out[l * outAcross + i * outAlong], sum, sizeof sum);
    }
}
}  // namespace

// Runs in two passes: rows go from w to width into wide (width x h), then columns go from h to
// height into done. The second call swaps along and across, so each column is one line.
void ofImage::resize(int width, int height) {
  const std::string problem = ofImageSizeProblem(width, height);
  if (!isLoaded() || !problem.empty()) {
    ofLogMessage(OF_ERROR, "ofImage: cannot resize %s to %dx%d%s%s", isLoaded() ? "the picture" : "an empty picture",
                 width, height, problem.empty() ? "" : ": ", problem.c_str());
    return;
  }
  const int w = image.width, h = image.height;
  std::vector<float> wide(static_cast<size_t>(width) * h * 4), done(static_cast<size_t>(width) * height * 4);
  filterLines(image.pixels.data(), w, 4, static_cast<size_t>(w) * 4, h, width, wide, 4, static_cast<size_t>(width) * 4);
  filterLines(wide.data(), h, static_cast<size_t>(width) * 4, 4, width, height, done, static_cast<size_t>(width) * 4, 4);
  std::vector<unsigned char> pixels(done.size());
  for (size_t i = 0; i < done.size(); i += 4) {
    const float a = done[i + 3];
    // Undoes the premultiplication: colour x 255 / alpha. Fully transparent results come out
    // black, and + 0.5 rounds.
    for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<unsigned char>(std::clamp(a > 0 ? done[i + c] * 255.0f / a : 0.0f, 0.0f, 255.0f) + 0.5f);
    pixels[i + 3] = static_cast<unsigned char>(std::clamp(a, 0.0f, 255.0f) + 0.5f);
  }
  replace(std::move(pixels), width, height);
}
