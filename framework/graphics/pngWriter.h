#pragma once
// Internal to the framework: the PNG writer behind ofSavePng and ofSaveScreenshot, whose error
// line names the call the program made.
#include <string>

// As ofSavePng (with channels 4, RGBA pixels); a failure's line starts with `caller`.
bool ofWritePng(const char* caller, const std::string& path, const unsigned char* pixels, int width, int height,
                int channels = 3);
