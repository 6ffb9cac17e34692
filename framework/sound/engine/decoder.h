#pragma once
// Internal to the audio engine: reads a sound file as float frames, mixed down to at most two
// channels. The file's first bytes choose the library, whatever its name: MPEG audio goes
// through libmpg123, the formats it knows through libsndfile, and what neither reads through
// FFmpeg (loaded on first use, see ffmpeg/audioFunctions.h).
#include <cstdint>
#include <memory>
#include <string>

class ofAudioDecoder {
 public:
  virtual ~ofAudioDecoder() = default;
  // Channels of the frames read (1 or 2), sample rate in Hz, exact length in frames.
  int channels = 0;
  int rate = 0;
  uint64_t length = 0;
  // Title, artist and album from the file's tags, in UTF-8; empty when the file has none.
  std::string title, artist, album;
  // The file has a title tag, though it may be empty.
  bool titled = false;
  // The first frame where damage was found and passed over (-1: none so far); written by read.
  int64_t damage = -1;
  // Reads up to `frames` frames into out (channels floats per frame); 0 at the end or on an
  // error that cannot be skipped.
  virtual long read(float* out, long frames) = 0;
  // Moves to a frame; false when the file cannot seek there.
  virtual bool seek(uint64_t frame) = 0;
};

// Opens a file; null when it cannot be opened or holds no decodable audio.
std::unique_ptr<ofAudioDecoder> ofAudioOpenDecoder(const std::string& path);
