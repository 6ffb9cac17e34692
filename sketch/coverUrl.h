#pragma once
// The playing track's cover as a file:// URL, for the desktop's player widget: the picture beside
// the track where that is its cover, else the picture the track carries, written once per track
// to a file of this run in $XDG_RUNTIME_DIR (else the temporary folder), removed when the program
// ends. Main thread.
#include <string>

// The URL of the cover of trackPath (an absolute path); "" when it has none. Read once per track.
std::string lumetraCoverUrl(const std::string& trackPath);
