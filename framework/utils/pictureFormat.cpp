/*
 * Recognises PNG, JPEG and WebP by comparing magic bytes at fixed offsets.
 */
#include "utils/pictureFormat.h"

#include <cstring>

ofPictureFormat ofPictureFormatOf(const unsigned char* bytes, size_t size) {
  auto startsWith = [&](size_t at, const char* magic) {
    const size_t n = std::strlen(magic);
    // A null buffer, or one shorter than offset plus magic, never matches.
    return bytes && size >= at + n && std::memcmp(bytes + at, magic, n) == 0;
  };
  if (startsWith(0, "\x89PNG\r\n\x1a\n")) return OF_PICTURE_PNG;
  if (startsWith(0, "\xff\xd8\xff")) return OF_PICTURE_JPEG;
  if (startsWith(0, "RIFF") && startsWith(8, "WEBP")) return OF_PICTURE_WEBP;
  return OF_PICTURE_NONE;
}
