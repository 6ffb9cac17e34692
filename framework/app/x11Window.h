#pragma once
// Internal to the windows on X: what GLUT does not do for its X window. Main thread only.
#include <string>

struct _XDisplay;

// Sets a UTF-8 text property (type UTF8_STRING) of the window.
void ofX11SetUtf8Property(_XDisplay* display, unsigned long window, const char* property, const std::string& text);
// Sets a text property of X's own encodings from UTF-8 (WM_NAME, WM_ICON_NAME): STRING in
// Latin-1 where the text fits in it, else COMPOUND_TEXT where the locale can encode it all, else
// Latin-1 with '?' for the characters it lacks.
void ofX11SetTextProperty(_XDisplay* display, unsigned long window, unsigned long property, const std::string& text);
// Whether a running window manager that keeps the EWMH conventions offers full screen.
bool ofX11OffersFullScreen(_XDisplay* display);
// From now on, X errors that say the window no longer exists (another client destroyed it) only
// mark it gone; other errors go to the handler there was.
void ofX11WatchForDestruction(_XDisplay* display, unsigned long window);
// Whether the watched window was found destroyed.
bool ofX11WindowGone();
