#pragma once
// The visualiser rendered to a video file (--render) instead of shown in a window.
#include "options.h"

// Checks the render's settings and renders the playlist; returns the exit status (2 with one
// line on standard error when the settings cannot be rendered, before anything is written).
// With finalPath, options.renderPath is a temporary name, renamed to finalPath once complete.
int lumetraRender(const lumetraOptions& options, const std::string& finalPath = "");
// What --check answers for a render: every check the render makes before it opens its OpenGL
// context (the video's size, name and file, the folder, which tracks decode), with the same
// lines; 0 when the render would start, else 2.
int lumetraCheckRender(const lumetraOptions& options);
