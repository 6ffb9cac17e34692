#pragma once
// The formats that neither libmpg123 nor libsndfile reads are decoded through FFmpeg, in a
// library of its own (liblumetra_audio.so, built from sound/engine/ffmpeg/) that the decoder loads
// the first time such a file is opened: a program that plays only MP3, FLAC, WAV or Ogg never maps
// FFmpeg and the hundred-odd libraries it brings. The library hands over its functions in this
// table, through one exported function named LUMETRA_AUDIO_FUNCTIONS.
//
// Threads: open runs on the thread that creates the sound (or on its decoding thread, where FFmpeg
// takes over a file another library stopped reading); read, seek, damage and close then run on
// that sound's decoding thread only. Each open file is used by one thread at a time.
#include <cstdint>
#include <string>

// Changes whenever the table or the types it passes change, so a stale library is refused.
constexpr int ofAudioFunctionsVersion = 3;

// What an opened file holds.
struct ofAudioFileInfo {
  int channels = 0;       // channels of the frames read (the file's own)
  int rate = 0;           // sample rate in Hz
  uint64_t length = 0;    // frames, encoder delay and padding left out
  uint64_t layout = 0;    // the channels' positions as FFmpeg's mask (WAVE order); 0 unknown
  std::string title, artist, album;  // from the container's tags, UTF-8
  bool titled = false;        // the container has a title tag, even an empty one
};

struct ofAudioFile;

struct ofAudioFunctions {
  int version;
  // Opens a file; null when FFmpeg finds no decodable audio in it.
  ofAudioFile* (*open)(const char* path, ofAudioFileInfo* info);
  // Reads up to `frames` interleaved float frames; fewer only at the end. Damage is passed over as
  // ffmpeg does: packets the decoder refuses are dropped, and lost ones leave no gap.
  long (*read)(ofAudioFile* file, float* out, long frames);
  // Moves to a frame, sample exact; false when the file cannot seek.
  bool (*seek)(ofAudioFile* file, uint64_t frame);
  // The first frame read where damage was passed over (a packet refused, or frames missing
  // between two packets); -1 when none was met so far.
  int64_t (*damage)(const ofAudioFile* file);
  void (*close)(ofAudioFile* file);
};

#define LUMETRA_AUDIO_FUNCTIONS "lumetraAudioFunctions"
