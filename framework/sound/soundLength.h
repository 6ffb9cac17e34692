#pragma once
// How long a sound file plays, found by opening it as the player would, without playing it.
#include <string>

// The file's length in seconds (a bare name is looked up in the data folder); -1 when it
// cannot be opened or holds no sound that can be decoded. Starts the engine if needed.
double ofSoundFileSeconds(const std::string& fileName);
