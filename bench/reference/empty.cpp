// gl-empty: the frame loop with nothing drawn (viewport, clear, projection, swap). The ceiling
// for any program in this window.
#include "loop.h"

int main(int argc, char** argv) { reference::run("gl-empty", nullptr, argc, argv); }
