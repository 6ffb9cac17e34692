#include "sound/engine/decoder.h"

#include <mpg123.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "sound/engine/audioFormats.h"
#include "sound/engine/downmix.h"
#include "sound/engine/fileStart.h"
#include "sound/engine/ffmpeg/audioFunctions.h"
#include "utils/functionTable.h"
#include "utils/log.h"
#include "utils/textEncoding.h"

namespace {

// Tag text as UTF-8: kept when it is UTF-8 already, else read as Latin-1 (older tags); up to
// `size` bytes or the first NUL, trailing spaces dropped.
std::string tagText(const char* text, size_t size = 1024) {
  if (!text) return "";
  std::string in(text, strnlen(text, size));
  while (!in.empty() && in.back() == ' ') in.pop_back();
  return ofUtf8OrLatin1(in);
}

// Whether a file of this size could hold that many frames: the leanest compressed streams
// (Opus at 6 kbit/s) carry 64 frames of sound per byte; twice that is the limit.
bool plausibleLength(uint64_t frames, const std::string& path) {
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return false;
  return frames / 128 <= static_cast<uint64_t>(file.st_size);
}

// Reads frames of more than two channels through a scratch buffer and mixes them down to stereo.
class Downmixer {
 public:
  void setUp(int fileChannels, uint64_t layout) {
    mix = ofAudioMakeDownmix(fileChannels, layout);
    scratch.reset(new float[static_cast<size_t>(chunk) * fileChannels]);
  }
  // `readFile` reads up to n frames of the file's channels into its argument.
  long read(float* out, long frames, const std::function<long(float*, long)>& readFile) {
    long total = 0;
    while (total < frames) {
      const long got = readFile(scratch.get(), std::min(chunk, frames - total));
      if (got <= 0) break;
      ofAudioApplyDownmix(mix, scratch.get(), out + total * 2, got);
      total += got;
    }
    return total;
  }

 private:
  static constexpr long chunk = 1024;
  ofAudioDownmix mix;
  std::unique_ptr<float[]> scratch;
};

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
    readTags();
    return true;
  }

  // Damage is passed over as libmpg123 resynchronises. It is read about one MPEG frame at a time,
  // so that damage shows as the input moving on by more than the frame decoded. Garbage can look
  // like a frame of another rate or channel count: what such frames decode to is dropped.
  long read(float* out, long frames) override {
    long total = 0;
    int idle = 0;
    const long perFrame = std::max(1, mpg123_spf(handle));
    while (total < frames && idle < 8) {
      size_t done = 0;
      const size_t bytes = static_cast<size_t>(std::min(frames - total, perFrame)) * channels * sizeof(float);
      unsigned char* to = reinterpret_cast<unsigned char*>(foreign ? dropped : out + total * channels);
      const int r = mpg123_read(handle, to, foreign ? sizeof dropped : bytes, &done);
      if (!foreign) total += static_cast<long>(done / (sizeof(float) * channels));
      const off_t input = mpg123_tell_stream(handle);
      mpg123_frameinfo frame;
      if (input >= 0 && inputAt >= 0 && mpg123_info(handle, &frame) == MPG123_OK &&
          input - inputAt > frame.framesize + 4)
        noteDamage(total);
      inputAt = input;
      if (r == MPG123_NEW_FORMAT) {
        long newRate = 0;
        int newChannels = 0, encoding = 0;
        mpg123_getformat(handle, &newRate, &newChannels, &encoding);
        foreign = newRate != rate || newChannels != channels;
        if (foreign) noteDamage(total);
      } else if (r == MPG123_DONE) {
        break;
      } else if (r != MPG123_OK) {
        noteDamage(total);  // the library goes on from the next frame it finds
      }
      idle = done ? 0 : idle + 1;
    }
    at += static_cast<uint64_t>(total);
    return total;
  }

  bool seek(uint64_t frame) override {
    if (mpg123_seek(handle, static_cast<off_t>(frame), SEEK_SET) < 0) return false;
    at = frame;
    inputAt = -1;
    return true;
  }

 private:
  // ID3v2 (already UTF-8) before ID3v1 (Latin-1, fixed fields).
  void readTags() {
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if (!(mpg123_meta_check(handle) & MPG123_ID3) || mpg123_id3(handle, &v1, &v2) != MPG123_OK) return;
    if (v2 && v2->title) title = tagText(v2->title->p, v2->title->fill);
    if (v2 && v2->artist) artist = tagText(v2->artist->p, v2->artist->fill);
    if (v1 && title.empty()) title = tagText(v1->title, sizeof v1->title);
    if (v2 && v2->album) album = tagText(v2->album->p, v2->album->fill);
    if (v1 && artist.empty()) artist = tagText(v1->artist, sizeof v1->artist);
    if (v1 && album.empty()) album = tagText(v1->album, sizeof v1->album);
    titled = (v2 && v2->title) || v1;
  }

  static ssize_t readFile(void* f, void* buf, size_t bytes) {
    const size_t got = std::fread(buf, 1, bytes, static_cast<FILE*>(f));
    return got == 0 && std::ferror(static_cast<FILE*>(f)) ? -1 : static_cast<ssize_t>(got);
  }
  static off_t seekFile(void* f, off_t offset, int whence) {
    if (fseeko(static_cast<FILE*>(f), offset, whence) != 0) return -1;
    return ftello(static_cast<FILE*>(f));
  }

  void noteDamage(long total) {
    if (damage < 0) damage = static_cast<int64_t>(at) + total;
  }

  mpg123_handle* handle = nullptr;
  FILE* file = nullptr;
  uint64_t at = 0;        // the frame read hands out next
  off_t inputAt = -1;     // the input's position after the latest read; -1 after opening or seeking
  bool foreign = false;   // frames of another format, from damage, are being dropped
  float dropped[4608];
};

// FFmpeg's decoders, from their own library, loaded the first time a file needs them (from where
// it is installed beside the program, else where this build made it, else where it is installed);
// a missing library is said once.
const ofFunctionTable<ofAudioFunctions>& library() {
  static const ofFunctionTable<ofAudioFunctions> loaded = [] {
    ofFunctionTable<ofAudioFunctions> l = ofLoadFunctionTable<ofAudioFunctions>(
        {LUMETRA_AUDIO_LIBRARY_FROM_PROGRAM, LUMETRA_AUDIO_LIBRARY_BUILT, LUMETRA_AUDIO_LIBRARY_INSTALLED},
        LUMETRA_AUDIO_FUNCTIONS, ofAudioFunctionsVersion, "sound formats through FFmpeg are not available: ");
    if (!l.functions) ofLogMessage(OF_WARNING, "%s", l.why.c_str());
    return l;
  }();
  return loaded;
}

class FfmpegDecoder : public ofAudioDecoder {
 public:
  ~FfmpegDecoder() override {
    if (file) functions->close(file);
  }

  bool open(const std::string& path) {
    functions = library().functions;
    if (!functions) return false;
    ofAudioFileInfo info;
    file = functions->open(path.c_str(), &info);
    if (!file) return false;
    if (info.channels < 1 || info.channels > ofAudioDownmix::maxChannels || info.rate <= 0 ||
        !plausibleLength(info.length, path))
      return false;
    fileChannels = info.channels;
    channels = std::min(fileChannels, 2);
    rate = info.rate;
    length = info.length;
    if (fileChannels > 2) downmix.setUp(fileChannels, info.layout);
    title = tagText(info.title.c_str());
    titled = info.titled;
    artist = tagText(info.artist.c_str());
    album = tagText(info.album.c_str());
    return true;
  }

  long read(float* out, long frames) override {
    const long got = fileChannels <= 2 ? functions->read(file, out, frames)
                                       : downmix.read(out, frames, [this](float* in, long n) {
                                           return functions->read(file, in, n);
                                         });
    if (damage < 0) damage = functions->damage(file);
    return got;
  }

  bool seek(uint64_t frame) override { return functions->seek(file, frame); }

 private:
  const ofAudioFunctions* functions = nullptr;
  ofAudioFile* file = nullptr;
  int fileChannels = 0;
  Downmixer downmix;
};

// The positions libsndfile's channel map names, as the downmix's mask; 0 when the file has no
// map, or one that is not in the mask's order.
uint64_t sndfileLayout(SNDFILE* file, int channels) {
  static const uint64_t positions[] = {
      0, 0, OF_AUDIO_FRONT_LEFT, OF_AUDIO_FRONT_RIGHT, OF_AUDIO_FRONT_CENTER, OF_AUDIO_FRONT_LEFT,
      OF_AUDIO_FRONT_RIGHT, OF_AUDIO_FRONT_CENTER, OF_AUDIO_BACK_CENTER, OF_AUDIO_BACK_LEFT, OF_AUDIO_BACK_RIGHT,
      OF_AUDIO_LOW_FREQUENCY, OF_AUDIO_FRONT_LEFT_OF_CENTER, OF_AUDIO_FRONT_RIGHT_OF_CENTER, OF_AUDIO_SIDE_LEFT,
      OF_AUDIO_SIDE_RIGHT, OF_AUDIO_TOP_CENTER, OF_AUDIO_TOP_FRONT_LEFT, OF_AUDIO_TOP_FRONT_RIGHT,
      OF_AUDIO_TOP_FRONT_CENTER, OF_AUDIO_TOP_BACK_LEFT, OF_AUDIO_TOP_BACK_RIGHT, OF_AUDIO_TOP_BACK_CENTER};
  std::vector<int> map(static_cast<size_t>(channels));
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(sizeof(int) * map.size())) !=
      SF_TRUE)
    return 0;
  uint64_t layout = 0, last = 0;
  for (const int m : map) {
    const uint64_t p = m >= 0 && m < static_cast<int>(std::size(positions)) ? positions[m] : 0;
    if (p <= last) return 0;
    layout |= p;
    last = p;
  }
  return layout;
}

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
    if (info.channels < 1 || info.channels > ofAudioDownmix::maxChannels || info.samplerate <= 0 ||
        info.frames <= 0)
      return false;
    // A damaged header claiming more than the file could hold is refused: the sound's memory is
    // sized by the length.
    if (!plausibleLength(static_cast<uint64_t>(info.frames), path)) return false;
    this->path = path;
    fileChannels = info.channels;
    channels = std::min(fileChannels, 2);
    rate = info.samplerate;
    length = static_cast<uint64_t>(info.frames);
    if (fileChannels > 2) downmix.setUp(fileChannels, sndfileLayout(file, fileChannels));
    title = tagText(sf_get_string(file, SF_STR_TITLE));
    titled = sf_get_string(file, SF_STR_TITLE) != nullptr;
    artist = tagText(sf_get_string(file, SF_STR_ARTIST));
    album = tagText(sf_get_string(file, SF_STR_ALBUM));
    return true;
  }

  // libsndfile stops at damage in a FLAC file, and in the other formats it reads but Ogg, where
  // it passes over lost pages itself (at times in FLAC too) and the sound only comes out short.
  // Either way FFmpeg, which resynchronises on the next frame, looks at the file when it stops
  // before its length (see takeOver).
  long read(float* out, long frames) override {
    if (rescue) return readRescue(out, frames);
    long got = fileChannels <= 2 ? static_cast<long>(sf_readf_float(file, out, frames))
                                 : downmix.read(out, frames, [this](float* in, long n) {
                                     return static_cast<long>(sf_readf_float(file, in, n));
                                   });
    got = std::max(0L, got);
    at += static_cast<uint64_t>(got);
    if (got < frames && at < length && !rescueTried) {
      rescueTried = true;
      if (takeOver()) got += readRescue(out + got * channels, frames - got);
    }
    return got;
  }

  bool seek(uint64_t frame) override {
    const bool done = rescue ? rescue->seek(frame) : sf_seek(file, static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
    if (!done) return false;
    at = frame;
    ahead.clear();
    aheadFrames = 0;
    return true;
  }

 private:
  // FFmpeg decodes the file up to where libsndfile stopped. Where FFmpeg is near its end there
  // too, libsndfile has passed over the damage itself (or the file is cut short): the sound ends
  // here, as FFmpeg's does, with the damage where FFmpeg found it. Otherwise libsndfile stopped at
  // the damage, and FFmpeg reads on.
  bool takeOver() {
    std::unique_ptr<FfmpegDecoder> d(new FfmpegDecoder);
    if (!d->open(path) || d->channels != channels || d->rate != rate) return false;
    const long near = rate / 10;
    ahead.resize(static_cast<size_t>(near) * channels);
    uint64_t done = 0;
    while (done < at) {
      const long n = d->read(ahead.data(), static_cast<long>(std::min<uint64_t>(near, at - done)));
      if (n <= 0) break;
      done += static_cast<uint64_t>(n);
    }
    long more = 0;
    while (done == at && more < near) {
      const long n = d->read(ahead.data() + more * channels, near - more);
      if (n <= 0) break;
      more += n;
    }
    if (more < near) {
      damage = d->damage;
      return false;
    }
    rescue = std::move(d);
    rescueFrom = static_cast<int64_t>(at);
    aheadFrames = more;
    return true;
  }

  // The frames FFmpeg read ahead first, then FFmpeg's.
  long readRescue(float* out, long frames) {
    long got = std::min(frames, aheadFrames);
    std::copy(ahead.begin(), ahead.begin() + got * channels, out);
    ahead.erase(ahead.begin(), ahead.begin() + got * channels);
    aheadFrames -= got;
    if (got < frames) got += std::max(0L, rescue->read(out + got * channels, frames - got));
    at += static_cast<uint64_t>(got);
    if (got > 0 && damage < 0) damage = rescue->damage >= 0 ? rescue->damage : rescueFrom;
    return got;
  }

  SNDFILE* file = nullptr;
  std::string path;
  int fileChannels = 0;
  Downmixer downmix;
  uint64_t at = 0;  // the frame read hands out next
  bool rescueTried = false;
  std::unique_ptr<FfmpegDecoder> rescue;
  int64_t rescueFrom = 0;
  std::vector<float> ahead;  // frames FFmpeg read past where libsndfile stopped, not yet handed out
  long aheadFrames = 0;
};

// A frame header that MPEG audio layers I to III can have: sync, then no reserved version,
// layer, bit rate, sample rate or emphasis.
bool isMpegHeader(const unsigned char* h) {
  return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0 &&
         (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3 && (h[3] & 3) != 2;
}

enum class Content { Container, Mpeg, Unknown };

// What a file's first bytes say it holds, after any ID3v2 tags. A container's magic bytes
// decide before an MPEG frame sync, so that a tagged FLAC or WAV is not taken for MPEG audio;
// an ID3v2 tag followed by neither still says MPEG.
Content sniff(const std::string& path) {
  bool tagged = false;
  const uint64_t start = ofAudioFileStart(path, tagged);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Content::Unknown;
  unsigned char head[4] = {};
  Content found = Content::Unknown;
  if (std::fseek(f, static_cast<long>(start), SEEK_SET) == 0 && std::fread(head, 1, sizeof head, f) == sizeof head) {
    static const char* const magic[] = {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS"};
    for (const char* m : magic)
      if (std::memcmp(head, m, 4) == 0) found = Content::Container;
    if (found == Content::Unknown && isMpegHeader(head)) found = Content::Mpeg;
  }
  std::fclose(f);
  if (found == Content::Unknown && tagged) return Content::Mpeg;
  return found;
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
  const ofAudioLibrary named = ofAudioLibraryForName(path);
  std::unique_ptr<ofAudioDecoder> decoder;
  switch (sniff(path)) {
    case Content::Mpeg:
      return tryOpen<Mpg123Decoder>(path);
    case Content::Container:
      decoder = tryOpen<SndfileDecoder>(path);
      break;
    case Content::Unknown:
      // An MPEG name lets libmpg123 look for frames past junk at the start; libsndfile knows more
      // formats than the magic bytes above.
      if (named == OF_AUDIO_LIBRARY_MPG123) return tryOpen<Mpg123Decoder>(path);
      if (named != OF_AUDIO_LIBRARY_FFMPEG) decoder = tryOpen<SndfileDecoder>(path);
      break;
  }
  // What neither reads goes to FFmpeg.
  if (!decoder) decoder = tryOpen<FfmpegDecoder>(path);
  return decoder;
}
