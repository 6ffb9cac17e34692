#pragma once
// Rhythm of what is heard: onsets, tempo and beat phase, computed in heard time so that they are
// the same whether they are read 30 or 144 times a second, while listening or while rendering.
//
// Threads and what each one calls:
// - Every function here is called on the API thread (the program's main thread), like every
//   sound call. The analysis runs inside these calls (but for ofSoundGetHeardSeconds, which only
//   reads the clock): each call first analyses, in hops of 480 heard frames (10 ms), what has
//   been heard since the previous call (heardTime.h), and in a render what is mixed ahead of it,
//   reading the engine's history through ofAudioSystemGetSpectrumAt; an onset found ahead is
//   handed out once it is heard. The output thread (or the capture thread while capture runs)
//   writes that history; the engine orders the two (see engine/engineInternal.h), so this module
//   shares nothing else with them and takes no lock.
// - Its state is one private record, allocated nothing after start-up; it restarts when the
//   engine does (or heard time goes back, as when capture starts). When more than a second of
//   heard time passed since the previous call, the analysis picks up a second back; the onsets
//   before that are not reported.

// One onset of what is heard.
struct ofOnset {
  double seconds;  // when it was heard: the engine's heard frames / output rate (ofAudioSystemGetHeardFrames)
  float strength;  // 0..1, how sharp the attack was
  float lowShare;  // 0..1, how much of the attack's energy is below 200 Hz: near 1 for a kick drum
};

// The onsets heard since the previous call, oldest first; at most max, returns how many.
int ofSoundTakeOnsets(ofOnset* out, int max);
// The onsets below 200 Hz (kick drums, bass notes) heard since the previous call, as above.
int ofSoundTakeLowOnsets(ofOnset* out, int max);
// The tempo of what was heard over the last several seconds in beats per minute, 0 while unknown;
// confidence 0..1 when asked for.
float ofSoundGetTempo(float* confidence = nullptr);
// Where the heard moment is within the current beat: 0 on the beat, rising to 1 just before the
// next; 0 while the tempo is unknown.
float ofSoundGetBeatPhase();
// The heard moment in seconds, on the clock the onsets are stamped with.
double ofSoundGetHeardSeconds();
// Starts the analysis afresh from the heard moment, as for another piece of music (the onsets
// heard before and not yet taken stay to be taken); ofSoundPlayer::play does so when it starts a
// sound while nothing else plays.
void ofSoundRestartRhythm();
