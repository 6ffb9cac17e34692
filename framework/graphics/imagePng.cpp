// PNG through libpng: every colour type and depth to 8-bit RGBA (palettes and tRNS to alpha,
// 16-bit samples scaled, Adam7 interlacing merged). libpng reports errors by a long jump back
// into ofDecodePng: the frames it crosses hold nothing with a destructor.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "graphics/imageCodecs.h"

namespace {
struct decodeRun {
  const unsigned char* bytes;
  size_t size;
  size_t at;
  char message[128];
};

void readBytes(png_structp png, png_bytep to, png_size_t n) {
  auto* run = static_cast<decodeRun*>(png_get_io_ptr(png));
  if (n > run->size - run->at) png_error(png, "the file ends early");
  std::memcpy(to, run->bytes + run->at, n);
  run->at += n;
}

[[noreturn]] void jumpBack(png_structp png, png_const_charp message) {
  auto* run = static_cast<decodeRun*>(png_get_error_ptr(png));
  std::snprintf(run->message, sizeof run->message, "%s", message);
  png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}
}  // namespace

bool ofDecodePng(const unsigned char* bytes, size_t size, ofImagePixels& out, std::string& reason) {
  decodeRun run{bytes, size, 0, "damaged PNG data"};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &run, jumpBack, ignoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    reason = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    reason = run.message;
    out = {};
    return false;
  }
  png_set_read_fn(png, &run, readBytes);
  // The size is judged below, with the reason in our words.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  reason = ofImageSizeProblem(png_get_image_width(png, info), png_get_image_height(png, info));
  if (!reason.empty()) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  const size_t stride = static_cast<size_t>(out.width) * 4;
  out.rgba.assign(stride * out.height, 0);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < out.height; ++y) png_read_row(png, &out.rgba[stride * y], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}
