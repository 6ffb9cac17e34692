#include "video/encoder.h"

#include "utils/functionTable.h"
#include "video/encoderFunctions.h"

// Where the encoder library is looked for, in order: where this build made it, then where it is
// installed. Both are set by the build.
#ifndef LUMETRA_VIDEO_LIBRARY_BUILT
#define LUMETRA_VIDEO_LIBRARY_BUILT ""
#endif
#ifndef LUMETRA_VIDEO_LIBRARY_INSTALLED
#define LUMETRA_VIDEO_LIBRARY_INSTALLED ""
#endif

namespace {
struct Library {
  const ofVideoFunctions* functions = nullptr;
  std::string why;  // why it could not be loaded
};

// Loaded once, on first use, and kept until the process ends. Thread-safe as a function-local
// static.
const Library& library() {
  static const Library loaded = [] {
    Library l;
    std::string why;
    l.functions = static_cast<const ofVideoFunctions*>(
        ofLoadFunctionTable({LUMETRA_VIDEO_LIBRARY_BUILT, LUMETRA_VIDEO_LIBRARY_INSTALLED},
                            LUMETRA_VIDEO_FUNCTIONS, ofVideoFunctionsVersion, &why));
    if (!l.functions) l.why = "video encoding is not available: " + why;
    return l;
  }();
  return loaded;
}
}  // namespace

std::string ofVideoCheck(const ofVideoSettings& settings, bool overwrite) {
  const Library& l = library();
  return l.functions ? l.functions->check(settings, overwrite) : l.why;
}

ofVideoEncoder* ofVideoOpen(const ofVideoSettings& settings, std::string* error) {
  const Library& l = library();
  if (l.functions) return l.functions->open(settings, error);
  if (error) *error = l.why;
  return nullptr;
}

// An encoder exists only once the library is loaded.
uint8_t* ofVideoNextPicture(ofVideoEncoder* encoder) { return library().functions->nextPicture(encoder); }
void ofVideoQueuePicture(ofVideoEncoder* encoder) { library().functions->queuePicture(encoder); }
void ofVideoQueueSound(ofVideoEncoder* encoder, const float* samples, int frames) {
  library().functions->queueSound(encoder, samples, frames);
}
std::string ofVideoError(ofVideoEncoder* encoder) { return library().functions->error(encoder); }
std::string ofVideoClose(ofVideoEncoder* encoder) { return library().functions->close(encoder); }
