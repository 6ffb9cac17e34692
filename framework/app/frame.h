#pragma once
// The frame sequence every window runs, whatever it draws to and takes input from: the open, the
// start, then for every frame the captured sound and the update, the viewport and the clear, the
// projection, the draw and the events; resizes; and input turned into application slot calls
// followed by application events. A window calls these at the moments its own loop chooses and
// keeps only its own state (timing, screen mode, buffers). The frame keeps what every window
// shares: the application, the frames shown, the held button, the automatic projection and one
// argument record per kind of call, reused so that the frame allocates nothing.
class ofBaseApp;

// A window opened with a drawing area of width x height: that is the view size from now on, with
// no onResize (the window's first resize brings one). Frames shown, the held button and the
// automatic projection start again.
void ofFrameOpen(int width, int height);
// Makes app (may be null) the application the frame calls.
void ofFrameSetApp(ofBaseApp* app);
// Once before the first frame: onStart and onUpdate, then the started and updated events.
void ofFrameStart();
// Before every frame after the first: sound captured since the last frame (onAudioIn and the
// audioIn event, while capture runs), onUpdate, the updated event.
void ofFrameUpdate();
// The drawing area is width x height: it becomes the view size, and onResize and the resized
// event follow.
void ofFrameResize(int width, int height);
// Before the draw: the viewport over the whole view (a height below 1 taken as 1) and the clear
// to the backdrop, every frame with automatic clearing and otherwise only while at most two
// frames have been shown, so that drawing over what is shown still starts from the backdrop.
// The buffer drawn to is the caller's.
void ofFrameBegin();
// The pixel projection of the view (while automatic projection is on), onDraw and the drawn
// event.
void ofFrameDraw();
// The frame just drawn is shown (or written): it counts, and pointer input is taken from the
// first one on.
void ofFrameShown();
// Frames shown since the window opened.
long ofFramesShown();
// On (the default), ofFrameDraw sets up the pixel projection before onDraw.
void ofFrameSetAutoProjection(bool on);

// Input: each call sets the application's pointerX and pointerY (pointer input only), calls its
// slot and then notifies the event. Pointer input before the first frame was shown is dropped
// without trace, and the call returns false.
//
// The pointer moved with no button held: onPointerMove, pointerMoved.
bool ofFramePointerMove(int x, int y);
// The pointer moved with a button held: onPointerDrag and pointerDragged with the held button,
// which is the one pressed or released last.
bool ofFramePointerDrag(int x, int y);
// A button went down (onPointerDown, pointerDown) or up (both onPointerUp, then pointerUp); it
// becomes the held button.
bool ofFramePointerButton(int button, bool down, int x, int y);
// A key went down (characters 0..255, special keys with 256 added): onKeyDown, keyDown.
void ofFrameKeyDown(int key);
// A key went up: onKeyUp, keyUp.
void ofFrameKeyUp(int key);
