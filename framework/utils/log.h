#pragma once
// Console logger: one level-prefixed line per message on standard output.
#include <string>

// Named log levels; any other int is a level without a name or prefix.
enum {
  OF_VERBOSE = 0,
  OF_NOTICE = 1,
  OF_WARNING = 2,
  OF_ERROR = 3,
  OF_FATAL_ERROR = 4
};

// Writes prefix, the printf-formatted message and one newline, when level >= threshold.
void ofLogMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes prefix, the text taken literally and one newline, when level >= threshold.
void ofLogMessage(int level, const std::string& text);
// Sets the threshold below which messages are dropped (no range check).
void ofSetLogThreshold(int level);
