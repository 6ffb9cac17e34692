#pragma once
// A progress report on standard error for long work measured in seconds of output: on a
// terminal one line rewritten in place (percent, frames, speed as a multiple of real time, time
// left), otherwise a plain line at every tenth of the way. Main thread only.

// Starts a report; totalSeconds is how much output is expected (0 when unknown).
void ofProgressStart(const char* program, double totalSeconds);
// Reports that `seconds` of output (`frames` frames) are done; cheap to call every frame.
void ofProgressUpdate(double seconds, long frames);
// The reports that follow are of part `part` of `parts` of a longer work (a video of each track):
// the in-place line names the part and adds the time left for the whole, from the wall-clock
// seconds the parts before took each (0: as long as this one), and the plain lines are left out.
void ofProgressSetSeries(int part, int parts, double secondsPerPart);
// Ends the in-place line, so that the next line starts on its own.
void ofProgressEnd();
// Wall-clock seconds since ofProgressStart.
double ofProgressElapsed();
