#pragma once
// Cover art: the picture a sound file carries, or the one beside it, as encoded bytes (decoding
// them is the picture module's work; ofSoundPlayer::getCoverArt does both).
#include <string>
#include <vector>

// The encoded front cover of a sound file (ID3v2 APIC in MP3, the PICTURE block in FLAC,
// METADATA_BLOCK_PICTURE in Ogg Vorbis and Opus, covr in MP4/M4A; the front cover among several,
// else the first), else the picture beside it named cover, folder, front or album (.jpg, .jpeg,
// .png, .webp; any letter case; holding a PNG, JPEG or WebP picture). `source` names where it came from. False when there is none.
bool ofSoundReadCoverArt(const std::string& soundFile, std::vector<unsigned char>& picture, std::string& source);
