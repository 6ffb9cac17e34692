#include "sound/decoder.h"

#include <mpg123.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Files with more than two channels are mixed down: even channels to the left, odd to the right.
void mixDown(const float* in, int inChannels, float* out, long frames) {
  const int left = (inChannels + 1) / 2, right = inChannels / 2;
  for (long f = 0; f < frames; ++f) {
    const float* frame = in + f * inChannels;
    float l = 0, r = 0;
    for (int c = 0; c < inChannels; c += 2) l += frame[c];
    for (int c = 1; c < inChannels; c += 2) r += frame[c];
    out[f * 2] = l / left;
    out[f * 2 + 1] = r / right;
  }
}

// Whether a file of this size could hold that many frames: the leanest compressed streams
// (Opus at 6 kbit/s) carry 64 frames of sound per byte; twice that is the limit.
bool plausibleLength(uint64_t frames, const std::string& path) {
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return false;
  return frames / 128 <= static_cast<uint64_t>(file.st_size);
}

class Mpg123Decoder : public ofAudioDecoder {
 public:
  ~Mpg123Decoder() override {
    if (handle) {
      mpg123_close(handle);
      mpg123_delete(handle);
    }
    if (file) std::fclose(file);
  }

  bool open(const std::string& path) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    handle = mpg123_new(nullptr, nullptr);
    if (!handle) return false;
    // Gapless length and decoding, no messages, junk of any size skipped, enough frames decoded
    // ahead of a seek target for the bit reservoir, so that seeking is sample exact.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0);
    mpg123_param(handle, MPG123_PREFRAMES, 16, 0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
      mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // The library reads a frame's header and body with a system call each; through a buffered
    // file the length scan of a long file takes a twentieth of the time.
    file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
    mpg123_replace_reader_handle(handle, readFile, seekFile, nullptr);
    if (mpg123_open_handle(handle, file) != MPG123_OK) return false;
    long fileRate = 0;
    int fileChannels = 0, encoding = 0;
    if (mpg123_getformat(handle, &fileRate, &fileChannels, &encoding) != MPG123_OK) return false;
    if (fileRate <= 0 || fileChannels < 1 || fileChannels > 2) return false;
    // A LAME/Info header gives the exact length (its encoder delay is known then); without one
    // the length is only estimated from the first frame's bit rate, so the file is parsed once,
    // as it is when the header claims more than the file could hold.
    long encoderDelay = -1;
    double unused = 0;
    mpg123_getstate(handle, MPG123_ENC_DELAY, &encoderDelay, &unused);
    const bool plausible = plausibleLength(static_cast<uint64_t>(mpg123_length(handle)), path);
    if ((encoderDelay < 0 || !plausible) && mpg123_scan(handle) != MPG123_OK) return false;
    const off_t frames = mpg123_length(handle);
    if (frames <= 0) return false;
    rate = static_cast<int>(fileRate);
    channels = fileChannels;
    length = static_cast<uint64_t>(frames);
    return true;
  }

  long read(float* out, long frames) override {
    long total = 0;
    int idle = 0;
    while (total < frames && idle < 8) {
      size_t done = 0;
      const size_t bytes = static_cast<size_t>(frames - total) * channels * sizeof(float);
      const int r =
          mpg123_read(handle, reinterpret_cast<unsigned char*>(out + total * channels), bytes, &done);
      total += static_cast<long>(done / (sizeof(float) * channels));
      if (r == MPG123_NEW_FORMAT) {
        long newRate = 0;
        int newChannels = 0, encoding = 0;
        mpg123_getformat(handle, &newRate, &newChannels, &encoding);
        if (newChannels != channels) break;  // the stream changed shape: end it here
      } else if (r != MPG123_OK) {
        break;  // the end, or damage that resyncing could not get past
      }
      idle = done ? 0 : idle + 1;
    }
    return total;
  }

  bool seek(uint64_t frame) override {
    return mpg123_seek(handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
  }

 private:
  static ssize_t readFile(void* f, void* buf, size_t bytes) {
    const size_t got = std::fread(buf, 1, bytes, static_cast<FILE*>(f));
    return got == 0 && std::ferror(static_cast<FILE*>(f)) ? -1 : static_cast<ssize_t>(got);
  }
  static off_t seekFile(void* f, off_t offset, int whence) {
    if (fseeko(static_cast<FILE*>(f), offset, whence) != 0) return -1;
    return ftello(static_cast<FILE*>(f));
  }

  mpg123_handle* handle = nullptr;
  FILE* file = nullptr;
};

class SndfileDecoder : public ofAudioDecoder {
 public:
  ~SndfileDecoder() override {
    if (file) sf_close(file);
  }

  bool open(const std::string& path) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return false;
    if (info.channels < 1 || info.samplerate <= 0 || info.frames <= 0) return false;
    // A damaged header claiming more than the file could hold is refused: the sound's memory is
    // sized by the length.
    if (!plausibleLength(static_cast<uint64_t>(info.frames), path)) return false;
    fileChannels = info.channels;
    channels = std::min(fileChannels, 2);
    rate = info.samplerate;
    length = static_cast<uint64_t>(info.frames);
    if (fileChannels > 2) scratch.reset(new float[static_cast<size_t>(chunk) * fileChannels]);
    return true;
  }

  long read(float* out, long frames) override {
    if (fileChannels <= 2) return static_cast<long>(sf_readf_float(file, out, frames));
    long total = 0;
    while (total < frames) {
      const long got =
          static_cast<long>(sf_readf_float(file, scratch.get(), std::min(chunk, frames - total)));
      if (got <= 0) break;
      mixDown(scratch.get(), fileChannels, out + total * 2, got);
      total += got;
    }
    return total;
  }

  bool seek(uint64_t frame) override {
    return sf_seek(file, static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
  }

 private:
  static constexpr long chunk = 1024;
  SNDFILE* file = nullptr;
  int fileChannels = 0;
  std::unique_ptr<float[]> scratch;
};

bool hasMp3Name(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mp3";
}

// An ID3v2 tag or an MPEG audio frame sync at the start.
bool looksLikeMpeg(const std::string& path) {
  unsigned char head[3] = {0, 0, 0};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got < 3) return false;
  return std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
}

template <class D>
std::unique_ptr<ofAudioDecoder> tryOpen(const std::string& path) {
  std::unique_ptr<D> d(new D);
  if (!d->open(path)) return nullptr;
  return d;
}

}  // namespace

std::unique_ptr<ofAudioDecoder> ofAudioOpenDecoder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return nullptr;
  if (hasMp3Name(path)) return tryOpen<Mpg123Decoder>(path);
  if (auto d = tryOpen<SndfileDecoder>(path)) return d;
  if (looksLikeMpeg(path)) return tryOpen<Mpg123Decoder>(path);
  return nullptr;
}
