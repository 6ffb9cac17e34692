#pragma once
// The track played when no music is named.
#include <string>

// "fab.mp3" (data/fab.mp3 where the program runs) when that file is there or the program is not
// installed, as it always was; else the demo track installed with the program, as a full path.
std::string lumetraDemoTrack();
