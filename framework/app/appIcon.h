#pragma once
// The application's icon, which window managers, docks and task switchers show for its window.
#include <cstdint>
#include <vector>

// Sets the icon: width x height pixels, each 0xAARRGGBB, rows top first. Applied to the window
// at once if it is open, else when it opens; a size that does not match the pixels is ignored
// with one error line.
void ofSetAppIcon(int width, int height, const std::vector<uint32_t>& argb);
