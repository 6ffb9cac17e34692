/*
 * Decodes still WebP pictures with libwebp: the header features give the size, which is checked by
 * ofImageSizeProblem before the RGBA buffer is allocated. The pixels are then decoded straight
 * into that buffer. Animated files are refused.
 */
#include <webp/decode.h>

#include "graphics/imageCodecs.h"

bool ofDecodeWebp(const unsigned char* bytes, size_t size, ofImagePixels& out, std::string& reason) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes, size, &features) != VP8_STATUS_OK) {
    reason = "damaged WebP header";
    return false;
  }
  if (features.has_animation) {
    reason = "animated WebP is not read";
    return false;
  }
  reason = ofImageSizeProblem(features.width, features.height);
  if (!reason.empty()) return false;
  out.width = features.width;
  out.height = features.height;
  const size_t stride = static_cast<size_t>(out.width) * 4;
  out.rgba.assign(stride * out.height, 0);
  if (WebPDecodeRGBAInto(bytes, size, out.rgba.data(), out.rgba.size(), static_cast<int>(stride))) return true;
  reason = "damaged or truncated WebP data";
  out = {};
  return false;
}
