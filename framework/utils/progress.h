#pragma once
// A progress report on standard error for long work measured in seconds of output: on a
// terminal one line rewritten in place (percent, frames, speed as a multiple of real time, time
// left), otherwise a plain line at every tenth of the way. Main thread only.

// Starts a report; totalSeconds is how much output is expected (0 when unknown).
void ofProgressStart(const char* program, double totalSeconds);
// Reports that `seconds` of output (`frames` frames) are done; cheap to call every frame.
void ofProgressUpdate(double seconds, long frames);
// Ends the in-place line, so that the next line starts on its own.
void ofProgressEnd();
// Wall-clock seconds since ofProgressStart.
double ofProgressElapsed();
