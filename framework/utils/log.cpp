#include "utils/log.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Constant-initialised, so logging works from static initialisers and the exit sequence.
struct {
  int threshold = OF_WARNING;
} LOG;

const char* const prefixes[] = {"OF_VERBOSE: ", "OF_NOTICE: ", "OF_WARNING: ", "OF_ERROR: ",
                                "OF_FATAL_ERROR: "};

// A line is written under stdout's lock (released by writeEnd), so that lines logged by two
// threads at once never run into each other.
bool writeStart(int level) {
  if (level < LOG.threshold) return false;
  flockfile(stdout);
  if (level >= OF_VERBOSE && level <= OF_FATAL_ERROR) std::fputs(prefixes[level], stdout);
  return true;
}

void writeEnd() {
  std::fputc('\n', stdout);
  // A line must be visible at once, also when the process is killed afterwards.
  std::fflush(stdout);
  funlockfile(stdout);
}
}  // namespace

void ofLogMessage(int level, const char* format, ...) {
  if (!writeStart(level)) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  writeEnd();
}

void ofLogMessage(int level, const std::string& text) {
  if (!writeStart(level)) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  writeEnd();
}

void ofSetLogThreshold(int level) { LOG.threshold = level; }
