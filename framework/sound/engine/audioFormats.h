#pragma once
// The sound files the engine reads, by name: one list for the decoder and for anything that
// looks for music by file name (a folder scan), so the two cannot drift apart.
#include <string>

// The library that reads a format.
enum ofAudioLibrary {
  OF_AUDIO_LIBRARY_NONE = 0,     // not a sound file's name
  OF_AUDIO_LIBRARY_MPG123 = 1,   // MPEG audio layers I to III
  OF_AUDIO_LIBRARY_SNDFILE = 2,  // WAV, AIFF, FLAC, Ogg Vorbis, Opus and kin
  OF_AUDIO_LIBRARY_FFMPEG = 3    // AAC and ALAC (M4A, MP4), WMA, AC-3 and the rest of FFmpeg's
};

// The library the name's extension (any case) calls for; OF_AUDIO_LIBRARY_NONE for other names.
ofAudioLibrary ofAudioLibraryForName(const std::string& name);
// Whether the name ends in the extension of a format the audio engine reads.
bool ofSoundIsAudioFileName(const std::string& name);
