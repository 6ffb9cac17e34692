#pragma once
// Internal to the windows on X: what GLUT does not do for its X window. Main thread only.
#include <string>

struct _XDisplay;

// Sets a UTF-8 text property (type UTF8_STRING) of the window.
void ofX11SetUtf8Property(_XDisplay* display, unsigned long window, const char* property, const std::string& text);
// Whether a running window manager that keeps the EWMH conventions offers full screen.
bool ofX11OffersFullScreen(_XDisplay* display);
// From now on, X errors that say the window no longer exists (another client destroyed it) only
// mark it gone; other errors go to the handler there was.
void ofX11WatchForDestruction(_XDisplay* display, unsigned long window);
// Whether the watched window was found destroyed.
bool ofX11WindowGone();
