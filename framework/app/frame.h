#pragma once
// The frame sequence every window runs, whatever it draws to: start, then for every frame the
// captured sound, the update, the clear and the projection, the draw and the events. A window
// calls these at the moments its own loop chooses and keeps only its own state (timing, screen
// mode, buffers).
class ofBaseApp;

// Makes app (may be null) the application the frame calls.
void ofFrameSetApp(ofBaseApp* app);
// Once before the first frame: onStart and onUpdate, then the started and updated events.
void ofFrameStart();
// Before every frame after the first: sound captured since the last frame (onAudioIn and the
// audioIn event, while capture runs), onUpdate, the updated event.
void ofFrameUpdate();
// The drawing area is width x height: it becomes the view size that the screen projection
// uses, and onResize and the resized event follow.
void ofFrameResize(int width, int height);
// Clears colour and depth to the backdrop colour.
void ofFrameClear();
// The pixel projection of the view (when autoProjection), onDraw and the drawn event. The
// viewport and the clear are the caller's.
void ofFrameDraw(bool autoProjection);
