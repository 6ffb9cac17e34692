/*
 * Reports rendering progress on standard error from one file-static state. ofProgressUpdate
 * derives speed and fraction from wall time since ofProgressStart. On a terminal it writes a
 * throttled in-place line, otherwise one plain line per new tenth. ofProgressEnd closes an open
 * in-place line. The series fields set by ofProgressSetSeries are not reset by ofProgressStart, so
 * they hold until set again.
 */
#include "utils/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "utils/clockText.h"

namespace {
using Clock = std::chrono::steady_clock;

struct {
  const char* program = "";
  double total = 0;
  bool terminal = false;
  bool lineOpen = false;
  int tenthsShown = 0;
  int part = 0, parts = 0;  // of a series; 0 when alone
  double perPart = 0;
  Clock::time_point start;
  Clock::time_point shown;
} PROGRESS;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

void ofProgressStart(const char* program, double totalSeconds) {
  PROGRESS.program = program;
  PROGRESS.total = totalSeconds;
  PROGRESS.terminal = isatty(STDERR_FILENO);
  PROGRESS.lineOpen = false;
  PROGRESS.tenthsShown = 0;
  PROGRESS.start = Clock::now();
  PROGRESS.shown = PROGRESS.start;
}

double ofProgressElapsed() { return since(PROGRESS.start); }

void ofProgressUpdate(double seconds, long frames) {
  const double wall = since(PROGRESS.start);
  // Speed is output seconds per wall second: 50 s done in 25 s of wall time is 2.00x.
  const double speed = wall > 0 ? seconds / wall : 0;
  const double fraction = PROGRESS.total > 0 ? std::min(1.0, seconds / PROGRESS.total) : 0;
  if (PROGRESS.terminal) {
    // Throttled to at most one redraw per quarter second.
    if (since(PROGRESS.shown) < 0.25) return;
    PROGRESS.shown = Clock::now();
    const std::string done = ofClockText(seconds);
    if (PROGRESS.parts > 0) {
      // With total 200 and 50 done at 2x, left is 75. With perPart 0, each remaining part is taken
      // as wall + left = 100, so part 2 of 4 shows 75 + 2 x 100 = 275 s for all.
      const double left = speed > 0 && PROGRESS.total > 0 ? (PROGRESS.total - seconds) / speed : 0;
      const double perPart = PROGRESS.perPart > 0 ? PROGRESS.perPart : wall + left;
      const std::string all = ofClockText(left + perPart * (PROGRESS.parts - PROGRESS.part));
      // \r returns to the line start, and \033[K erases what a longer previous line left behind.
      std::fprintf(stderr, "\r%s: track %d of %d  %3d%%  %.2fx real time  %s left, all %s left\033[K",
                   PROGRESS.program, PROGRESS.part, PROGRESS.parts, static_cast<int>(fraction * 100), speed,
                   ofClockText(left).c_str(), all.c_str());
    } else if (PROGRESS.total > 0) {
      const std::string left = ofClockText(speed > 0 ? (PROGRESS.total - seconds) / speed : 0);
      std::fprintf(stderr, "\r%s: rendering %3d%%  %s  frame %ld  %.2fx real time  %s left\033[K",
                   PROGRESS.program, static_cast<int>(fraction * 100), done.c_str(), frames, speed, left.c_str());
    } else {
      std::fprintf(stderr, "\r%s: rendering %s  frame %ld  %.2fx real time\033[K", PROGRESS.program,
                   done.c_str(), frames, speed);
    }
    PROGRESS.lineOpen = true;
  } else if (PROGRESS.total > 0 && PROGRESS.parts == 0) {
    // A fraction of 0.37 gives tenths 3, printed once as 30%; 0% is never printed, since
    // tenthsShown starts at 0.
    const int tenths = static_cast<int>(fraction * 10);
    if (tenths <= PROGRESS.tenthsShown) return;
    PROGRESS.tenthsShown = tenths;
    std::fprintf(stderr, "%s: rendering %d%% (%ld %s, %.2fx real time)\n", PROGRESS.program, tenths * 10,
                 frames, frames == 1 ? "frame" : "frames", speed);
  }
  std::fflush(stderr);
}

void ofProgressSetSeries(int part, int parts, double secondsPerPart) {
  PROGRESS.part = part;
  PROGRESS.parts = parts;
  PROGRESS.perPart = secondsPerPart;
}

void ofProgressEnd() {
  if (PROGRESS.lineOpen) std::fputc('\n', stderr);
  PROGRESS.lineOpen = false;
}
