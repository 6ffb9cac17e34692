#pragma once
// The program's icon: a few strands with glowing tips on black, as the window shows them.
#include <cstdint>
#include <string>
#include <vector>

// size x size pixels, 0xAARRGGBB, rows top first (as ofSetAppIcon takes them).
std::vector<uint32_t> lumetraIcon(int size);
// The same picture as an SVG document, size x size units, for the scalable icon.
std::string lumetraIconSvg(int size);
