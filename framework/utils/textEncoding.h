#pragma once
// Text from files that do not say their encoding (older sound tags, M3U and PLS playlists).
#include <string>

// The text as UTF-8: as it is when it is valid UTF-8 already, else each byte read as Latin-1.
std::string ofUtf8OrLatin1(const std::string& text);
