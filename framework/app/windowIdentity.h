#pragma once
// Internal to the GLUT window: what identifies its X window to window managers and docks. The
// class (WM_CLASS, from ofGetAppName), the process (_NET_WM_PID with WM_CLIENT_MACHINE), the icon
// (_NET_WM_ICON, from ofSetAppIcon) and the icon name, which follows the title.
#include <string>

struct _XDisplay;

// Gives the newly created window its class, process and icon; later icons and titles go to it.
void ofIdentifyWindow(_XDisplay* display, unsigned long window);
// Sets the window's icon name to the title (WM_ICON_NAME and, as UTF-8, _NET_WM_ICON_NAME).
void ofIdentifyWindowTitle(const std::string& title);
