#pragma once
// The sound as a whole, as a window or a program's set-up needs it: a few narrow calls that say
// what is wanted, so that nothing outside sound/ reaches into the engine. Main thread only.

// The rate of the mix in Hz: what ofSoundStep returns, and what is heard.
constexpr int OF_SOUND_OUTPUT_RATE = 48000;
// Frames a render mixes ahead of its picture at least (50 ms), so that the rhythm (rhythm.h)
// reports an onset in the frame in which it is heard.
constexpr int OF_SOUND_RENDER_AHEAD = 2400;

// Render mode on: the engine mixes only when ofSoundStep asks, a running one from where its mix
// stands; off: engines started later choose their output as usual.
void ofSoundSetRenderMode(bool on);
// Render mode: mixes the next `frames` frames (stereo, interleaved) into out, the music as it is
// whatever the output volume (zeros when no engine runs); false when the running engine cannot
// be stepped.
bool ofSoundStep(float* out, int frames);
// The same, but the latest `ahead` frames mixed are not heard yet: heard time (and so the
// spectrum and ofSoundGetHeardSeconds) trails the mix by them, and the rhythm reads them ahead.
bool ofSoundStepAhead(float* out, int frames, int ahead);
// Once a frame (the frame calls it before onUpdate): hands each player's next queued file to the
// engine, so that a queue plays on with no call on its player, and lets the engine free what
// has been released.
void ofSoundUpdate();
// Whether any channel plays (paused ones included); false when no engine runs.
bool ofSoundIsAnythingPlaying();
// On: engines started later play into the clocked null output, heard by no one (a program that
// only listens needs no sound server to play to).
void ofSoundSetSilentOutput(bool on);
// How far ahead of the device the sound server is asked to keep the mix, in milliseconds (20..2000;
// 0: the default, 40), for engines started later: a larger buffer rides out a busy machine without
// dropouts, and what the clocks report still follows what is heard.
void ofSoundSetOutputLatency(float ms);
// How far behind the mix what is heard is, in milliseconds, as the output last reported it; 0 when
// no engine runs.
float ofSoundGetOutputLatency();
