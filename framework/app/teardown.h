#pragma once
// The end of the process, owned by the runner (runner.cpp): one teardown, attached to process
// exit once by ofLaunchApp, runs whatever ends the process (a return from a window's loop, the
// escape key, the window's close, std::exit from any slot). Windows and contexts add their steps
// to it instead of attaching their own (a process that launches no application has no teardown:
// what its windows and contexts hold goes with the process). In this order:
//
//   1. finish      what the run produces (a render's file), while the application, the sound
//                  engine and the GL context still exist;
//   2. application the exit hook: the sound engine closed once its output has played what it
//                  holds, onExit, the exiting event, the application deleted (its sound
//                  players go after the engine);
//   3. window      windows closed with their GL contexts, before the windowing library's own
//                  teardown and the end of the process;
//   4. video       nothing to end: an encoder is closed with its file, in step 1;
//   5. sound       the engine closed again, should onExit or a destructor have started it, so
//                  that no engine thread outlives the exit;
//   6. context     contexts that no window owns (the offscreen EGL context), last: every step
//                  before may still draw.

// The stages a window or a context adds a step to.
enum ofTeardownStage {
  OF_TEARDOWN_FINISH = 0,  // step 1
  OF_TEARDOWN_WINDOW = 1,  // step 3
  OF_TEARDOWN_CONTEXT = 2  // step 6
};

// Adds step to the teardown at that stage; steps of a stage run in the order added, and a step
// added again is not added twice.
void ofAddTeardownStep(ofTeardownStage stage, void (*step)());
// Ends the process with the status (std::exit), so that the teardown runs: what a window calls
// when its run is over.
[[noreturn]] void ofEndProcess(int status);
