#pragma once
// The OpenGL driver's life in the process.

// Keeps the loaded GL driver mapped until the process ends, so that what it still holds at exit
// is attributed to it by leak checkers; a window or context calls it once its context exists.
void ofKeepGlDriverMapped();
