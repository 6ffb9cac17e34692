#pragma once
// The sound player and the process-wide sound engine record.

// Closes the sound engine if it was started.
void ofSoundCloseEngine();
