#pragma once
// An OpenGL context without a window or a display: EGL on Mesa's surfaceless platform, a
// compatibility-profile context (the fixed-function drawing calls work unchanged), made current
// on the calling thread. What it draws goes into framebuffers the caller makes.
#include <string>

// Creates the context and makes it current; empty on success, else why it could not be made.
// Once only per process: later calls return the first answer.
std::string ofOpenOffscreenContext();
// Releases the context and the EGL display; safe to call when none was made. The teardown
// (app/teardown.h) calls it last.
void ofCloseOffscreenContext();
