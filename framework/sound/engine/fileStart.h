#pragma once
// Where a sound file's own bytes begin: past the ID3v2 tags that taggers put in front of MP3
// files and, now and then, of FLAC or WAV files. The decoders' choice and the cover art reader
// both look there.
#include <cstdint>
#include <string>

// The offset of the first byte after the ID3v2 tags at the start of the file (0 when it has
// none, or cannot be read); tagged says whether it had any.
uint64_t ofAudioFileStart(const std::string& path, bool& tagged);
