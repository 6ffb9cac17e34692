#pragma once
// The audio files that the command line's MUSIC arguments name.
#include <string>
#include <vector>

// Appends the file, or the audio files of a folder and its subfolders in natural name order, to
// files as absolute paths. Returns "" on success, else why the argument is unusable.
std::string lumetraAddMusic(const std::string& argument, std::vector<std::string>& files);
// Natural name order: runs of digits compare by their value, everything else without case.
bool lumetraNaturalLess(const std::string& a, const std::string& b);
