// Cover art found in any bytes taken as a sound file (ID3v2, FLAC blocks, Ogg pages and
// comments, MP4 boxes), in a folder of its own with no picture beside it.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/coverArt.h"
#include "utils/log.h"

namespace {
std::string folder, file;

void check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ofSetLogThreshold(OF_FATAL_ERROR + 1);
  char pattern[] = "/tmp/lumetra-cover-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  folder = pattern;
  file = folder + "/sound";
  std::atexit([] {
    std::remove(file.c_str());
    rmdir(folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  std::vector<unsigned char> picture;
  std::string source;
  const bool found = ofSoundReadCoverArt(file, picture, source);
  check(found == !picture.empty());
  check(picture.size() <= size);
  return 0;
}
