#pragma once
// Listening: sound captured from a PulseAudio source stands in for what plays, so that
// ofSoundGetSpectrum shows it. Nothing captured is played back.
#include <string>

// Starts capturing (an earlier capture stops first): "" = what the desktop plays (the default
// output's monitor), "mic" = the default input, else a source name as `pactl list sources short`
// shows it. Starts the engine if needed. False, with one error line, when it cannot.
bool ofSoundStartCapture(const std::string& source);
// The same, for a caller that reports a failure itself: no line is logged, and `why` is set to
// the reason ("no PulseAudio server answers", "no such source") when it returns false.
bool ofSoundStartCapture(const std::string& source, std::string& why);
// A source as ofSoundStartCapture takes it, in words: "the default input", "the default output's
// monitor" or its name.
std::string ofSoundDescribeSource(const std::string& source);
// Stops capturing; the spectrum follows what plays again.
void ofSoundStopCapture();
// Whether capture runs (it stops by itself when its server or source goes away).
bool ofSoundIsCapturing();
// The captured source's description (its name where it has none); empty when not capturing.
std::string ofSoundGetCaptureName();
// While capture runs: the frames captured since the previous call, interleaved float with
// `channels` (1 or 2) per frame, valid until the next call; false when no capture runs.
bool ofSoundTakeCapturedFrames(float** samples, int* frames, int* channels);
