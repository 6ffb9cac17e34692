#pragma once
// The visualiser rendered to a video file (--render) instead of shown in a window.
#include "options.h"

// Checks the render's settings and renders the playlist; returns the exit status (2 with one
// line on standard error when the settings cannot be rendered, before anything is written).
int lumetraRender(const lumetraOptions& options);
