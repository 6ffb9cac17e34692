#pragma once
// Screenshots of the window.
#include <string>

// Saves the view as drawn so far in this frame as a PNG file (call it at the end of a draw,
// before the frame is shown); false, with one OF_ERROR line, when the file cannot be written.
bool ofSaveScreenshot(const std::string& path);
