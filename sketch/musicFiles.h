#pragma once
// The audio files that the command line's MUSIC arguments name.
#include <string>
#include <vector>

// Appends the file, the audio files of a folder and its subfolders in natural name order, or the
// files a playlist names, to files as absolute paths. Returns "" on success, else why the
// argument is unusable. A playlist's entry that cannot be played is left out with one warning
// line naming the playlist and line, unless warn is false.
std::string lumetraAddMusic(const std::string& argument, std::vector<std::string>& files, bool warn = true);
// The title a playlist read by lumetraAddMusic gave the file (#EXTINF, TitleN, <title>); "" none.
std::string lumetraPlaylistTitle(const std::string& file);
// Natural name order: runs of digits compare by their value, everything else without case.
bool lumetraNaturalLess(const std::string& a, const std::string& b);
