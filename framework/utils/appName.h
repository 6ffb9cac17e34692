#pragma once
// The application's own name: GLUT's messages, the window's class, and the sound server's client
// and stream names (what a desktop's volume mixer shows) all use it.
#include <string>

// Sets the name; call it before the window opens or the first sound plays, which read it. An
// empty name restores the default.
void ofSetAppName(const std::string& name);
// The name set, or by default the program's file name (without its folder).
const std::string& ofGetAppName();
