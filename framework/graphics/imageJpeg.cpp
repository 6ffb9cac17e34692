// JPEG through libjpeg(-turbo): any colour space it reads (grey, YCbCr, RGB, CMYK and YCCK),
// baseline or progressive, with the EXIF orientation applied. libjpeg reports errors by a long
// jump back into the function that set it: the frames it crosses hold nothing with a destructor.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "graphics/imageCodecs.h"

namespace {
// The manager must stay first: libjpeg holds a pointer to it, and jumpBack casts that pointer back
// to the whole struct to reach jump and message.
struct errorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The message is formatted before the jump, because the setjmp branch reads it only after
// libjpeg's own frames are gone.
[[noreturn]] void jumpBack(j_common_ptr info) {
  auto* e = reinterpret_cast<errorJump*>(info->err);
  e->manager.format_message(info, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings about odd but readable data pass; data that ends early fails, rather than the rest of
// the picture coming out grey.
void warnOrJump(j_common_ptr info, int level) {
  // In libjpeg a level of -1 is a warning and higher levels are trace messages. Only the early
  // end-of-data warning jumps; every other message is dropped.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) jumpBack(info);
}

jpeg_error_mgr* errorsTo(errorJump& e) {
  jpeg_std_error(&e.manager);
  e.manager.error_exit = jumpBack;
  e.manager.emit_message = warnOrJump;
  e.message[0] = '\0';
  return &e.manager;
}

// The orientation (1..8) in an APP1 EXIF marker's data; 1 when it has none.
int exifOrientation(const unsigned char* d, size_t n) {
  // At least 14 bytes are needed: the 6-byte "Exif\0\0" prefix and the 8-byte TIFF header with its
  // byte order and IFD offset.
  if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 1;
  d += 6;
  n -= 6;
  const bool little = d[0] == 'I' && d[1] == 'I';
  if (!little && !(d[0] == 'M' && d[1] == 'M')) return 1;
  // Offsets are relative to the TIFF header, and values are read in the byte order it declares.
  auto u16 = [&](size_t at) { return little ? d[at] | d[at + 1] << 8 : d[at] << 8 | d[at + 1]; };
  // The 32-bit IFD offset is joined from the two 16-bit halves at offsets 4 and 6.
  const size_t ifd = little ? u16(4) | static_cast<size_t>(u16(6)) << 16 : static_cast<size_t>(u16(4)) << 16 | u16(6);
  // Leaves room for the 2-byte entry count at the IFD.
  if (ifd > n - 2) return 1;
  const int entries = u16(ifd);
  for (int i = 0; i < entries; ++i) {
    // Entries are 12 bytes each after the count; the loop stops at the first entry that would run
    // past the data.
    const size_t e = ifd + 2 + 12 * static_cast<size_t>(i);
    if (e + 12 > n) break;
    // Matches tag 0x0112 with type 3 and takes the 16-bit value at offset 8 of the entry; a value
    // outside 1..8 counts as 1.
    if (u16(e) == 0x0112 && u16(e + 2) == 3) {
      const int value = u16(e + 8);
      return value >= 1 && value <= 8 ? value : 1;
    }
  }
  return 1;
}

int orientationOf(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1) return exifOrientation(m->data, m->data_length);
  return 1;
}

// Turns the picture as EXIF orientation 2..8 says the camera held it.
void orient(ofImagePixels& p, int orientation) {
  // Orientations 5..8 swap the sides. For each output pixel the switch picks its source pixel:
  // with orientation 6 on a 4x2 picture, output (0,0) reads source (0,1), so the source's
  // bottom-left corner becomes the top-left of a 2x4 result.
  if (orientation <= 1) return;
  const int w = p.width, h = p.height;
  const bool swap = orientation >= 5;
  const int ow = swap ? h : w, oh = swap ? w : h;
  std::vector<unsigned char> turned(p.rgba.size());
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        default: sx = w - 1 - y; sy = x; break;
      }
      std::memcpy(&turned[(static_cast<size_t>(y) * ow + x) * 4], &p.rgba[(static_cast<size_t>(sy) * w + sx) * 4], 4);
    }
  p.rgba.swap(turned);
  p.width = ow;
  p.height = oh;
}

// CMYK decoded in place of RGBA to RGB. Adobe's files (an APP14 marker) store the inks inverted.
void cmykToRgba(ofImagePixels& p, bool inverted) {
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    unsigned char* px = &p.rgba[i];
    // Plain files give each RGB channel as (255 - c)(255 - k)/255, and Adobe files as c·k/255. For
    // a plain file, c = 51 and k = 0 give 204.
    const int k = inverted ? px[3] : 255 - px[3];
    for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>((inverted ? px[c] : 255 - px[c]) * k / 255);
    px[3] = 255;
  }
}

struct decodeRun {
  jpeg_decompress_struct info;
  errorJump error;
};
}  // namespace

bool ofDecodeJpeg(const unsigned char* bytes, size_t size, ofImagePixels& out, std::string& reason) {
  decodeRun run;
  run.info.err = errorsTo(run.error);
  jpeg_create_decompress(&run.info);
  // setjmp returns nonzero only when jumpBack lands here. The struct is destroyed, and out is
  // cleared because its rows may be partly written.
  if (setjmp(run.error.jump)) {
    jpeg_destroy_decompress(&run.info);
    reason = run.error.message[0] ? run.error.message : "damaged JPEG data";
    out = {};
    return false;
  }
  jpeg_mem_src(&run.info, bytes, static_cast<unsigned long>(size));
  // APP1 markers are kept, up to 0xffff bytes, so orientationOf can read the EXIF data after the
  // header.
  jpeg_save_markers(&run.info, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&run.info, TRUE);
  // The size is checked before jpeg_start_decompress and before the pixels are allocated; an empty
  // reason means the picture is read.
  reason = ofImageSizeProblem(run.info.image_width, run.info.image_height);
  if (!reason.empty()) {
    jpeg_destroy_decompress(&run.info);
    return false;
  }
  const int orientation = orientationOf(run.info);
  const bool cmyk = run.info.jpeg_color_space == JCS_CMYK || run.info.jpeg_color_space == JCS_YCCK;
  const bool inverted = run.info.saw_Adobe_marker;
  // CMYK and YCCK come out as four raw ink channels in the RGBA-sized buffer and are converted
  // after decoding; other spaces are expanded to RGBA by libjpeg-turbo.
  run.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&run.info);
  out.width = static_cast<int>(run.info.output_width);
  out.height = static_cast<int>(run.info.output_height);
  const size_t stride = static_cast<size_t>(out.width) * 4;
  out.rgba.assign(stride * out.height, 0);
  while (run.info.output_scanline < run.info.output_height) {
    // Each call decodes one scanline straight into its row of out.
    JSAMPROW row = &out.rgba[stride * run.info.output_scanline];
    jpeg_read_scanlines(&run.info, &row, 1);
  }
  jpeg_finish_decompress(&run.info);
  jpeg_destroy_decompress(&run.info);
  // Conversion and turning run after libjpeg is destroyed, outside the range of its long jump.
  if (cmyk) cmykToRgba(out, inverted);
  orient(out, orientation);
  return true;
}

namespace {
struct encodeRun {
  jpeg_compress_struct info;
  errorJump error;
};
}  // namespace

bool ofEncodeJpeg(const std::string& path, const unsigned char* rgba, int width, int height, int quality,
                  std::string& reason) {
  // The file is opened before the jump point, so both failure paths must close it.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    reason = std::strerror(errno);
    return false;
  }
  encodeRun run;
  run.info.err = errorsTo(run.error);
  jpeg_create_compress(&run.info);
  if (setjmp(run.error.jump)) {
    jpeg_destroy_compress(&run.info);
    std::fclose(file);
    reason = run.error.message;
    return false;
  }
  jpeg_stdio_dest(&run.info, file);
  run.info.image_width = static_cast<JDIMENSION>(width);
  run.info.image_height = static_cast<JDIMENSION>(height);
  // RGBA input has 4 components; the JPEG stores no alpha.
  run.info.input_components = 4;
  run.info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&run.info);
  jpeg_set_quality(&run.info, quality, TRUE);
  jpeg_start_compress(&run.info, TRUE);
  const size_t stride = static_cast<size_t>(width) * 4;
  while (run.info.next_scanline < run.info.image_height) {
    // libjpeg's row type is not const, so the cast lets the caller's const pixels be passed.
    JSAMPROW row = const_cast<unsigned char*>(rgba + stride * run.info.next_scanline);
    jpeg_write_scanlines(&run.info, &row, 1);
  }
  jpeg_finish_compress(&run.info);
  jpeg_destroy_compress(&run.info);
  // fclose flushes what is left in the buffer, so a write failure can first show up here.
  if (std::fclose(file) == 0) return true;
  reason = std::strerror(errno);
  return false;
}
