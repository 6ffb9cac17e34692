#include "listen.h"

#include <cstdio>

#include "framework.h"
#include "options.h"

int lumetraStartListening(const std::string& source) {
  // Nothing plays while listening, so the output never needs a sound server of its own.
  ofSoundSetSilentOutput(true);
  std::string why;
  if (ofSoundStartCapture(source, why)) return LUMETRA_RUN;
  std::fprintf(stderr, "lumetra: --listen: cannot listen to %s: %s\n", ofSoundDescribeSource(source).c_str(),
               why.c_str());
  ofSoundCloseEngine();
  return 2;
}

int lumetraCheckListening(const std::string& source) {
  const int status = lumetraStartListening(source);
  ofSoundCloseEngine();
  return status == LUMETRA_RUN ? 0 : status;
}
