#pragma once
// Application events: argument records, the event template and the seventeen process-wide events.
#include <Poco/Delegate.h>
#include <Poco/FIFOEvent.h>

// Argument record of started, updated, drawn and exiting (no fields).
struct ofEventArgs {};
// Argument record of resized.
struct ofResizeEventArgs {
  int width = 0;
  int height = 0;
};
// Argument record of keyDown and keyUp.
struct ofKeyEventArgs {
  int key = 0;
};
// Argument record of the four pointer events.
struct ofMouseEventArgs {
  int x = 0;
  int y = 0;
  int button = 0;
};
// Argument record of audioIn and audioOut (interleaved samples).
struct ofAudioEventArgs {
  float* samples = nullptr;
  int frames = 0;
  int channels = 0;
};
// Argument record of the touch events, which nothing fires.
struct ofTouchEventArgs {
  int id = 0;
  float x = 0;
  float y = 0;
};

// An application event: listeners (Poco delegates) are added with += and removed with -=,
// and are notified synchronously in the order they were added.
template <typename ArgumentsType>
class ofEvent : public Poco::FIFOEvent<ArgumentsType> {};

// The application events, in the order the frame defines them.
struct ofAppEvents {
  ofEvent<ofEventArgs> started;
  ofEvent<ofEventArgs> updated;
  ofEvent<ofEventArgs> drawn;
  ofEvent<ofEventArgs> exiting;
  ofEvent<ofResizeEventArgs> resized;
  ofEvent<ofKeyEventArgs> keyDown;
  ofEvent<ofKeyEventArgs> keyUp;
  ofEvent<ofMouseEventArgs> pointerMoved;
  ofEvent<ofMouseEventArgs> pointerDragged;
  ofEvent<ofMouseEventArgs> pointerDown;
  ofEvent<ofMouseEventArgs> pointerUp;
  ofEvent<ofAudioEventArgs> audioIn;
  ofEvent<ofAudioEventArgs> audioOut;
  ofEvent<ofTouchEventArgs> touch1;
  ofEvent<ofTouchEventArgs> touch2;
  ofEvent<ofTouchEventArgs> touch3;
  ofEvent<ofTouchEventArgs> touch4;
};

// The one process-wide instance, built before main and destroyed after the exit hook.
extern ofAppEvents appEvents;

// Notifies every listener of event with a null sender and a reference to args.
template <typename ArgumentsType>
void ofFireEvent(ofEvent<ArgumentsType>& event, ArgumentsType& args) {
  event.notify(nullptr, args);
}
