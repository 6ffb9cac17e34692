#include "sound/player.h"

// Placeholder until the sound engine lands.
void ofSoundCloseEngine() {}
