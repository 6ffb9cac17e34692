#pragma once
// Heard time, inside the sound layer: the frames of what is heard as the running engine counts
// them (the mix as played, the capture while listening, the stepped output of a render), and
// stepping an analysis through them on a fixed grid, so that its state at a heard frame depends on
// the music and not on when, or how often, it is read (rhythm.cpp, spectrumOptions.cpp).
// Main thread only, like every sound call; the engine orders its history for the readers.
#include <cstdint>

// The heard moment in frames of the running engine, which is started if need be.
uint64_t ofSoundGetHeardFrames();
// The frames whose sound is known: on the stepped output (a render) all that is mixed, which may
// run ahead of what is heard (ofSoundStepAhead); on the others what is heard.
uint64_t ofSoundGetKnownFrames();

// Grid points every `hop` heard frames from an origin (the engine's start, or the frame startAt
// named), each stepped once.
class ofHeardSteps {
 public:
  ofHeardSteps(uint64_t hop, uint64_t reach) : hop(hop), reach(reach) {}
  // Takes the heard moment. True when the steps start again, from the grid point at or before
  // `reach` frames back: at the first call, on another engine, when heard time went back (capture
  // starting; the origin goes back to the engine's start on both) or when more than `reach`
  // frames were heard since the last step.
  bool advance() { return advance(ofSoundGetHeardFrames()); }
  // The same, up to `moment` (a count of heard frames, or of known ones).
  bool advance(uint64_t moment);
  // Starts the steps again with the grid's origin at `frame` of the running engine, the first
  // grid point there.
  void startAt(uint64_t frame);
  // The grid's origin.
  uint64_t origin() const { return from; }
  // The next grid point not yet stepped, up to the heard moment, into *frame; false when none is.
  bool next(uint64_t* frame);
  // The next grid point to step (after a start, the first).
  uint64_t upcoming() const { return point; }
  // The moment that advance took.
  uint64_t heard() const { return now; }

 private:
  uint64_t hop, reach;
  bool started = false;
  uint64_t system = 0;  // the engine the steps belong to
  uint64_t now = 0;
  uint64_t from = 0;    // the grid's origin
  uint64_t point = 0;   // the next grid point to step
};
