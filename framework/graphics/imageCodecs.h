#pragma once
// Internal to the framework: the codecs behind ofImage, one file each (imagePng.cpp,
// imageJpeg.cpp, imageWebp.cpp), on libpng, libjpeg(-turbo) and libwebp. A decoder reads the
// size from the header, asks ofImageSizeProblem, and only then allocates the pixels.
#include <cstddef>
#include <string>
#include <vector>

// Decoded RGBA pixels, rows top first.
struct ofImagePixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

// Why a picture of this claimed size is not read ("" when it is).
std::string ofImageSizeProblem(long long width, long long height);
// Decodes PNG, JPEG or WebP bytes, known by their first bytes; false with the reason.
bool ofDecodeImage(const unsigned char* bytes, size_t size, ofImagePixels& out, std::string& reason);
// The decoders of each format; false with the reason.
bool ofDecodePng(const unsigned char* bytes, size_t size, ofImagePixels& out, std::string& reason);
bool ofDecodeJpeg(const unsigned char* bytes, size_t size, ofImagePixels& out, std::string& reason);
bool ofDecodeWebp(const unsigned char* bytes, size_t size, ofImagePixels& out, std::string& reason);
// Writes width x height RGBA pixels as a JPEG file (alpha dropped) at the quality; false with the
// reason.
bool ofEncodeJpeg(const std::string& path, const unsigned char* rgba, int width, int height, int quality,
                  std::string& reason);
