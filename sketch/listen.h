#pragma once
// --listen: the capture starts before the window opens, so that a source that cannot be heard
// is refused like any bad argument.
#include <string>

// Starts capturing `source` (as --listen names it) with nothing played. Returns LUMETRA_RUN, or
// 2 after one line on standard error naming the source and why it cannot be heard.
int lumetraStartListening(const std::string& source);
// The same check without going on: 0 when the source can be heard (the capture is stopped
// again), else 2 after the line.
int lumetraCheckListening(const std::string& source);
