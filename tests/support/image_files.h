#pragma once
// Picture test helpers: RGBA test pictures and encoders that write them as PNG (every colour type,
// 16-bit, interlaced), JPEG (progressive, CMYK, with an EXIF orientation) and WebP, with the same
// libraries the framework reads them with.
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct TestPicture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
  unsigned char* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Four flat quarters: red top left, green top right, blue bottom left, white bottom right.
inline TestPicture quarters(int width, int height) {
  static const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  TestPicture p{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* c = colours[(y >= height / 2) * 2 + (x >= width / 2)];
      std::memcpy(p.at(x, y), c, 3);
      p.at(x, y)[3] = 255;
    }
  return p;
}

// The PNG layouts the tests write.
enum class PngKind { rgba8, rgb16, palette, greyTransparent, interlaced };

// A libpng writer (with its info) that appends what it writes to `out`.
inline png_structp pngWriterInto(std::string& out, png_infop& info) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  info = png_create_info_struct(png);
  png_set_write_fn(png, &out, [](png_structp s, png_bytep d, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(s))->append(reinterpret_cast<char*>(d), n);
  }, nullptr);
  return png;
}

// A PNG header claiming a picture of any size, with a scrap of data after it.
inline std::string pngClaiming(uint32_t width, uint32_t height) {
  std::string out;
  png_infop info = nullptr;
  png_structp png = pngWriterInto(out, info);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, 0, 0, 0);
  png_write_info(png, info);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), reinterpret_cast<png_const_bytep>("xx"), 2);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The picture as a PNG of that layout. For palette and greyTransparent the picture's colours must
// fit the layout: palette, at most 256 colours; greyTransparent, grey with grey 0 transparent.
inline std::string encodePng(TestPicture p, PngKind kind) {
  std::string out;
  png_infop info = nullptr;
  png_structp png = pngWriterInto(out, info);
  std::vector<std::vector<unsigned char>> rows(p.height);
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;
  int type = PNG_COLOR_TYPE_RGBA, depth = 8;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* px = p.at(x, y);
      std::vector<unsigned char>& row = rows[y];
      if (kind == PngKind::rgb16) {
        type = PNG_COLOR_TYPE_RGB, depth = 16;
        for (int c = 0; c < 3; ++c) row.insert(row.end(), {px[c], px[c]});
      } else if (kind == PngKind::palette) {
        type = PNG_COLOR_TYPE_PALETTE;
        size_t i = 0;
        while (i < palette.size() && !(palette[i].red == px[0] && palette[i].green == px[1] &&
                                       palette[i].blue == px[2] && alphas[i] == px[3]))
          ++i;
        if (i == palette.size()) palette.push_back({px[0], px[1], px[2]}), alphas.push_back(px[3]);
        row.push_back(static_cast<unsigned char>(i));
      } else if (kind == PngKind::greyTransparent) {
        type = PNG_COLOR_TYPE_GRAY;
        row.push_back(px[0]);
      } else {
        row.insert(row.end(), px, px + 4);
      }
    }
  png_set_IHDR(png, info, p.width, p.height, depth, type,
               kind == PngKind::interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (kind == PngKind::palette) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  }
  png_color_16 transparentGrey{};
  if (kind == PngKind::greyTransparent) png_set_tRNS(png, info, nullptr, 0, &transparentGrey);
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// How a test JPEG is written.
struct JpegKind {
  bool progressive = false;
  bool cmyk = false;        // inverted CMYK with Adobe's marker, as Photoshop writes it
  int orientation = 0;      // EXIF orientation, 0 for no EXIF marker
  int quality = 95;
};

inline std::string encodeJpeg(TestPicture p, JpegKind kind) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = p.width;
  info.image_height = p.height;
  info.input_components = 4;
  info.in_color_space = kind.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kind.quality, TRUE);
  if (kind.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  if (kind.orientation) {
    // Big-endian TIFF header, one IFD with one entry: tag 0x0112, type SHORT, count 1.
    const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                  0, 0, 0, 1, 0, static_cast<unsigned char>(kind.orientation), 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<unsigned char> row(static_cast<size_t>(p.width) * 4);
  while (info.next_scanline < info.image_height) {
    std::memcpy(row.data(), p.at(0, info.next_scanline), row.size());
    // Inverted inks without black: the colour's own values, and 255 for the black ink.
    if (kind.cmyk)
      for (size_t i = 3; i < row.size(); i += 4) row[i] = 255;
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// Lossless or lossy (quality 90) WebP, with the picture's alpha.
inline std::string encodeWebp(TestPicture p, bool lossless) {
  uint8_t* buffer = nullptr;
  const size_t size = lossless ? WebPEncodeLosslessRGBA(p.rgba.data(), p.width, p.height, p.width * 4, &buffer)
                               : WebPEncodeRGBA(p.rgba.data(), p.width, p.height, p.width * 4, 90, &buffer);
  std::string out(reinterpret_cast<char*>(buffer), size);
  WebPFree(buffer);
  return out;
}
