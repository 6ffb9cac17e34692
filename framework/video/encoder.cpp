#include "video/encoder.h"

#include "utils/functionTable.h"
#include "video/ffmpeg/videoFunctions.h"

namespace {
// The encoder library, loaded the first time a video is checked or opened (from where it is
// installed beside the program, else where this build made it, else where it is installed); a
// missing library is said by each call that needs it.
// Thread-safe as a function-local static.
const ofFunctionTable<ofVideoFunctions>& library() {
  static const ofFunctionTable<ofVideoFunctions> loaded = ofLoadFunctionTable<ofVideoFunctions>(
      {LUMETRA_VIDEO_LIBRARY_FROM_PROGRAM, LUMETRA_VIDEO_LIBRARY_BUILT, LUMETRA_VIDEO_LIBRARY_INSTALLED},
      LUMETRA_VIDEO_FUNCTIONS, ofVideoFunctionsVersion, "video encoding is not available: ");
  return loaded;
}
}  // namespace

std::string ofVideoCheck(const ofVideoSettings& settings, bool overwrite) {
  const ofFunctionTable<ofVideoFunctions>& l = library();
  return l.functions ? l.functions->check(settings, overwrite) : l.why;
}

ofVideoEncoder* ofVideoOpen(const ofVideoSettings& settings, std::string* error) {
  const ofFunctionTable<ofVideoFunctions>& l = library();
  if (l.functions) return l.functions->open(settings, error);
  if (error) *error = l.why;
  return nullptr;
}

// An encoder exists only once the library is loaded.
bool ofVideoQueuePixels(ofVideoEncoder* encoder, const uint8_t* pixels) {
  return library().functions->queuePixels(encoder, pixels);
}
void ofVideoPixelsDone(ofVideoEncoder* encoder, const uint8_t* pixels) {
  library().functions->pixelsDone(encoder, pixels);
}
void ofVideoQueueSound(ofVideoEncoder* encoder, const float* samples, int frames) {
  library().functions->queueSound(encoder, samples, frames);
}
std::string ofVideoError(ofVideoEncoder* encoder) { return library().functions->error(encoder); }
std::string ofVideoClose(ofVideoEncoder* encoder) { return library().functions->close(encoder); }
