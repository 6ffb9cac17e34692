#pragma once
// Internal to the GLUT window: what identifies its X window to window managers and docks. The
// class (WM_CLASS, from ofGetAppName), the process (_NET_WM_PID with WM_CLIENT_MACHINE), the icon
// (_NET_WM_ICON, from ofSetAppIcon), and the title and icon name in UTF-8.
#include <string>

struct _XDisplay;

// Gives the newly created window its class, process and icon; later icons and titles go to it.
void ofIdentifyWindow(_XDisplay* display, unsigned long window);
// Names the window by the title as UTF-8 (_NET_WM_NAME) and sets its icon name to it
// (WM_ICON_NAME and, as UTF-8, _NET_WM_ICON_NAME).
void ofIdentifyWindowTitle(const std::string& title);
