#pragma once
// Keeping what was drawn: pixels read back from the frame being drawn, and PNG files.
#include <string>
#include <vector>

// The pixels of the buffer being drawn, width x height from its bottom-left corner, as RGB
// rows top first. Call it at the end of a draw, before the frame is shown.
std::vector<unsigned char> ofReadViewPixels(int width, int height);
// Writes width x height RGB pixels (rows top first) as a PNG file; false, with one OF_ERROR line,
// when the file cannot be written.
bool ofSavePng(const std::string& path, const unsigned char* rgb, int width, int height);
