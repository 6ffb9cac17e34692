/*
 * Maps a file name's extension, lowercased, to the library that decodes it by scanning one fixed
 * table; names without a table entry get none, and the yes/no check reuses the same lookup.
 */
#include "sound/engine/audioFormats.h"

#include <cctype>

namespace {
struct Format {
  const char* extension;
  ofAudioLibrary library;
};

const Format formats[] = {
    {"mp3", OF_AUDIO_LIBRARY_MPG123},   {"mp2", OF_AUDIO_LIBRARY_MPG123},   {"mp1", OF_AUDIO_LIBRARY_MPG123},
    {"mpga", OF_AUDIO_LIBRARY_MPG123},  {"wav", OF_AUDIO_LIBRARY_SNDFILE},  {"wave", OF_AUDIO_LIBRARY_SNDFILE},
    {"flac", OF_AUDIO_LIBRARY_SNDFILE}, {"ogg", OF_AUDIO_LIBRARY_SNDFILE},  {"oga", OF_AUDIO_LIBRARY_SNDFILE},
    {"opus", OF_AUDIO_LIBRARY_SNDFILE}, {"aiff", OF_AUDIO_LIBRARY_SNDFILE}, {"aif", OF_AUDIO_LIBRARY_SNDFILE},
    {"aifc", OF_AUDIO_LIBRARY_SNDFILE}, {"au", OF_AUDIO_LIBRARY_SNDFILE},   {"caf", OF_AUDIO_LIBRARY_SNDFILE},
    {"w64", OF_AUDIO_LIBRARY_SNDFILE},  {"rf64", OF_AUDIO_LIBRARY_SNDFILE}, {"m4a", OF_AUDIO_LIBRARY_FFMPEG},
    {"m4b", OF_AUDIO_LIBRARY_FFMPEG},   {"mp4", OF_AUDIO_LIBRARY_FFMPEG},   {"aac", OF_AUDIO_LIBRARY_FFMPEG},
    {"alac", OF_AUDIO_LIBRARY_FFMPEG},  {"wma", OF_AUDIO_LIBRARY_FFMPEG},   {"asf", OF_AUDIO_LIBRARY_FFMPEG},
    {"ac3", OF_AUDIO_LIBRARY_FFMPEG},   {"eac3", OF_AUDIO_LIBRARY_FFMPEG},  {"mka", OF_AUDIO_LIBRARY_FFMPEG},
    {"webm", OF_AUDIO_LIBRARY_FFMPEG},  {"wv", OF_AUDIO_LIBRARY_FFMPEG},    {"ape", OF_AUDIO_LIBRARY_FFMPEG},
    {"tta", OF_AUDIO_LIBRARY_FFMPEG},   {"dts", OF_AUDIO_LIBRARY_FFMPEG},   {"amr", OF_AUDIO_LIBRARY_FFMPEG},
};
}  // namespace

ofAudioLibrary ofAudioLibraryForName(const std::string& name) {
  const size_t dot = name.find_last_of("./");
  // Only a dot after the last slash with a character before it counts: "a/b.MP3" gives "MP3",
  // while "a.b/c", ".mp3" and "dir/.mp3" give none.
  if (dot == std::string::npos || dot == 0 || name[dot] != '.' || name[dot - 1] == '/')
    return OF_AUDIO_LIBRARY_NONE;
  // A trailing dot leaves an empty extension, which matches nothing.
  std::string extension = name.substr(dot + 1);
  // Casting to unsigned char first keeps tolower defined for bytes above 127.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Format& f : formats)
    if (extension == f.extension) return f.library;
  return OF_AUDIO_LIBRARY_NONE;
}

bool ofSoundIsAudioFileName(const std::string& name) {
  return ofAudioLibraryForName(name) != OF_AUDIO_LIBRARY_NONE;
}
