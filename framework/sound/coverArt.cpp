// Cover art read from the tag blocks at the start of a file (and MP4's moov box, wherever it
// lies), without decoding any sound and without FFmpeg. Only the few boxes, blocks and pages that
// lead to a picture are read; the rest of the file is skipped.
#include "sound/coverArt.h"

#include <mpg123.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "sound/engine/fileStart.h"
#include "utils/pictureFormat.h"

namespace {
// No picture larger than this is read: a tag claiming more is damaged.
constexpr uint64_t maxPicture = 64u << 20;
constexpr uint32_t frontCover = 3;  // the picture type of a front cover (ID3v2 and FLAC alike)

// The best picture met so far: the first, unless a front cover comes later.
struct choice {
  std::vector<unsigned char> bytes;
  bool front = false;
  void offer(const unsigned char* data, size_t size, bool isFront) {
    if (size == 0 || size > maxPicture || front || (!bytes.empty() && !isFront)) return;
    bytes.assign(data, data + size);
    front = isFront;
  }
};

uint32_t be32(const unsigned char* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t le32(const unsigned char* p) { return uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0]; }

// A file read by pieces: `n` bytes at `at`, fewer at the end of the file.
struct fileReader {
  std::ifstream in;
  uint64_t size = 0;
  explicit fileReader(const std::string& path) : in(path, std::ios::binary | std::ios::ate) {
    if (in) size = static_cast<uint64_t>(in.tellg());
  }
  std::string read(uint64_t at, uint64_t n) {
    if (at >= size) return "";
    std::string bytes(static_cast<size_t>(std::min(n, size - at)), '\0');
    in.seekg(static_cast<std::streamoff>(at));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return in ? bytes : "";
  }
};

const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A FLAC PICTURE block's body (as FLAC stores it, and as Vorbis comments carry it in base64).
void offerFlacPicture(const unsigned char* p, size_t n, choice& best) {
  size_t at = 0;
  auto field = [&](uint32_t& v) {
    if (n - at < 4) return false;
    v = be32(p + at);
    at += 4;
    return true;
  };
  uint32_t type = 0, length = 0, skip = 0;
  if (!field(type) || !field(length) || length > n - at) return;
  at += length;  // MIME type
  if (!field(length) || length > n - at) return;
  at += length;  // description
  for (int i = 0; i < 4; ++i)
    if (!field(skip)) return;  // width, height, depth, colours
  if (!field(length) || length > n - at) return;
  best.offer(p + at, length, type == frontCover);
}

// ---- MP3: libmpg123 keeps the ID3v2 pictures when asked (MPG123_PICTURE).
void readMp3(const std::string& file, choice& best) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  if (!handle) return;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_PICTURE | MPG123_QUIET, 0);
  long rate = 0;
  int channels = 0, encoding = 0;
  mpg123_id3v2* tag = nullptr;
  if (mpg123_open(handle, file.c_str()) == MPG123_OK && mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK &&
      mpg123_id3(handle, nullptr, &tag) == MPG123_OK && tag)
    for (size_t i = 0; i < tag->pictures; ++i)
      best.offer(tag->picture[i].data, tag->picture[i].size, tag->picture[i].type == frontCover);
  mpg123_close(handle);
  mpg123_delete(handle);
}

// ---- FLAC: metadata blocks after "fLaC", type 6 is PICTURE; the last has the top bit set.
void readFlac(fileReader& in, uint64_t at, choice& best) {
  for (bool last = false; !last;) {
    const std::string header = in.read(at, 4);
    if (header.size() < 4) return;
    const auto* h = bytesOf(header);
    last = h[0] & 0x80;
    const uint32_t length = h[1] << 16 | h[2] << 8 | h[3];
    if ((h[0] & 0x7f) == 6) {
      const std::string block = in.read(at + 4, length);
      offerFlacPicture(bytesOf(block), block.size(), best);
    }
    at += 4 + length;
  }
}

// ---- Ogg Vorbis and Opus: METADATA_BLOCK_PICTURE comments in the second packet of the first
// stream, which may run over many pages.
std::string base64Decoded(const char* text, size_t n) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* d = c ? std::strchr(digits, c) : nullptr;
    if (!d) continue;  // padding, line breaks
    bits = bits << 6 | static_cast<uint32_t>(d - digits);
    if ((count += 6) >= 8) out.push_back(static_cast<char>(bits >> (count -= 8) & 0xff));
  }
  return out;
}

std::string oggCommentPacket(fileReader& in) {
  std::string packet;
  int packets = 0;
  uint32_t serial = 0;
  for (uint64_t at = 0;;) {
    const std::string header = in.read(at, 27);
    if (header.size() < 27 || header.compare(0, 4, "OggS") != 0) return "";
    const auto* h = bytesOf(header);
    if (at == 0) serial = le32(h + 14);
    const std::string lacing = in.read(at + 27, h[26]);
    if (lacing.size() < h[26]) return "";
    uint64_t bodyAt = at + 27 + h[26], total = 0;
    for (unsigned char l : lacing) total += l;
    if (le32(h + 14) == serial) {
      const std::string body = in.read(bodyAt, total);
      size_t offset = 0;
      for (unsigned char l : lacing) {
        if (offset + l > body.size()) return "";
        if (packets == 1) packet.append(body, offset, l);
        offset += l;
        if (l < 255 && ++packets == 2) return packet;
      }
      if (packet.size() > maxPicture * 2) return "";
    }
    at = bodyAt + total;
  }
}

void readOgg(fileReader& in, choice& best) {
  const std::string packet = oggCommentPacket(in);
  size_t at = packet.compare(0, 7, "\x03vorbis") == 0 ? 7 : packet.compare(0, 8, "OpusTags") == 0 ? 8 : 0;
  if (at == 0) return;
  const auto* p = bytesOf(packet);
  auto length = [&](uint32_t& v) {
    if (packet.size() - at < 4) return false;
    v = le32(p + at);
    at += 4;
    return v <= packet.size() - at;
  };
  uint32_t n = 0, count = 0;
  if (!length(n)) return;
  at += n;  // vendor
  if (packet.size() - at < 4) return;
  count = le32(p + at);
  at += 4;
  const char key[] = "METADATA_BLOCK_PICTURE=";
  const size_t keyLength = sizeof key - 1;
  for (uint32_t i = 0; i < count && length(n); at += n, ++i) {
    if (n <= keyLength || strncasecmp(packet.c_str() + at, key, keyLength) != 0) continue;
    const std::string block = base64Decoded(packet.c_str() + at + keyLength, n - keyLength);
    offerFlacPicture(bytesOf(block), block.size(), best);
  }
}

// ---- MP4/M4A: moov > udta > meta > ilst > covr > data, each box a 32-bit size (1: a 64-bit
// one follows; 0: to the end) and a four-letter type; meta has four bytes of version and flags.
struct box {
  uint64_t at = 0, size = 0;
  size_t headerSize = 8;
  char type[4] = {};
};

// The box whose header is at `h`, with `room` bytes left in what holds it.
bool boxAt(const unsigned char* h, uint64_t at, uint64_t room, box& b) {
  if (room < 8) return false;
  b = {at, be32(h), 8, {}};
  if (b.size == 1) {
    if (room < 16) return false;
    b.size = uint64_t{be32(h + 8)} << 32 | be32(h + 12);
    b.headerSize = 16;
  }
  if (b.size == 0) b.size = room;
  std::memcpy(b.type, h + 4, 4);
  return b.size >= b.headerSize && b.size <= room;
}

// The box of that type among the boxes in the body of `parent` (skipping `skip` bytes first).
bool findBox(const std::string& bytes, const box& parent, size_t skip, const char* type, box& found) {
  const uint64_t end = parent.at + parent.size;
  for (uint64_t at = parent.at + parent.headerSize + skip; at < end; at += found.size) {
    if (!boxAt(bytesOf(bytes) + at, at, end - at, found)) return false;
    if (std::memcmp(found.type, type, 4) == 0) return true;
  }
  return false;
}

void readMp4(fileReader& in, choice& best) {
  // The top-level boxes are walked in the file; moov is read whole, the rest skipped.
  box top;
  for (uint64_t at = 0;; at += top.size) {
    const std::string header = in.read(at, 16);
    if (header.size() < 8 || !boxAt(bytesOf(header), at, in.size - at, top)) return;
    if (std::memcmp(top.type, "moov", 4) == 0 && top.size <= 2 * maxPicture) break;
  }
  const std::string moov = in.read(top.at, top.size);
  top.at = 0;
  if (moov.size() != top.size) return;
  box udta, meta, ilst, covr, data;
  if (findBox(moov, top, 0, "udta", udta) && findBox(moov, udta, 0, "meta", meta) &&
      findBox(moov, meta, 4, "ilst", ilst) && findBox(moov, ilst, 0, "covr", covr) &&
      findBox(moov, covr, 0, "data", data) && data.size >= data.headerSize + 8)
    best.offer(bytesOf(moov) + data.at + data.headerSize + 8, data.size - data.headerSize - 8, true);
}

// ---- A picture beside the file: the first of these names, in this order of preference, that
// holds a picture (a file of another kind that happens to be named so is no cover).
bool readBeside(const std::string& soundFile, std::vector<unsigned char>& picture, std::string& source) {
  namespace fs = std::filesystem;
  static const char* const names[] = {"cover", "folder", "front", "album"};
  static const char* const endings[] = {".jpg", ".jpeg", ".png", ".webp"};
  std::error_code error;
  fs::path folder = fs::path(soundFile).parent_path();
  if (folder.empty()) folder = ".";
  std::string found;
  int rank = 1000;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (int n = 0; n < 4; ++n)
      for (int e = 0; e < 4; ++e)
        if (name == std::string(names[n]) + endings[e] && n * 4 + e < rank && entry.is_regular_file(error)) {
          fileReader in(entry.path().string());
          const std::string head = in.read(0, 12);
          if (ofPictureFormatOf(bytesOf(head), head.size()) == OF_PICTURE_NONE) continue;
          rank = n * 4 + e;
          found = entry.path().string();
        }
  }
  if (found.empty()) return false;
  fileReader in(found);
  const std::string bytes = in.read(0, maxPicture);
  picture.assign(bytes.begin(), bytes.end());
  source = found;
  return !picture.empty();
}
}  // namespace

bool ofSoundReadCoverArt(const std::string& soundFile, std::vector<unsigned char>& picture, std::string& source) {
  picture.clear();
  fileReader in(soundFile);
  if (!in.in) return false;
  // A FLAC file can have ID3v2 tags in front of it too; its pictures are in its own blocks.
  bool tagged = false;
  const uint64_t start = ofAudioFileStart(soundFile, tagged);
  const std::string head = in.read(start, 12);
  auto startsWith = [&](size_t at, const char* magic) {
    const size_t n = std::strlen(magic);
    return head.size() >= at + n && head.compare(at, n, magic) == 0;
  };
  choice best;
  if (startsWith(0, "fLaC")) readFlac(in, start + 4, best);
  else if (tagged) readMp3(soundFile, best);
  else if (startsWith(0, "OggS")) readOgg(in, best);
  else if (startsWith(4, "ftyp")) readMp4(in, best);
  else if (head.size() >= 2 && bytesOf(head)[0] == 0xff && (bytesOf(head)[1] & 0xe0) == 0xe0)
    readMp3(soundFile, best);
  if (!best.bytes.empty()) {
    picture = std::move(best.bytes);
    source = "the cover art in " + soundFile;
    return true;
  }
  return readBeside(soundFile, picture, source);
}
