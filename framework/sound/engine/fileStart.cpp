#include "sound/engine/fileStart.h"

#include <cstdio>
#include <cstring>

uint64_t ofAudioFileStart(const std::string& path, bool& tagged) {
  tagged = false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  unsigned char head[10];
  long at = 0;
  while (std::fseek(f, at, SEEK_SET) == 0 && std::fread(head, 1, sizeof head, f) == sizeof head) {
    const bool tag = std::memcmp(head, "ID3", 3) == 0 && head[3] != 0xFF && head[4] != 0xFF &&
                     (head[6] | head[7] | head[8] | head[9]) < 0x80;
    if (!tag) break;
    // The size is stored in 7 bits per byte and leaves out the header and any footer.
    const long size = long(head[6]) << 21 | long(head[7]) << 14 | long(head[8]) << 7 | head[9];
    at += 10 + size + ((head[5] & 0x10) ? 10 : 0);
    tagged = true;
  }
  std::fclose(f);
  return static_cast<uint64_t>(at);
}
