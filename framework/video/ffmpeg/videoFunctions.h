#pragma once
// The video encoder is a library of its own (liblumetra_video.so, built from video/ffmpeg/), which
// the framework loads the first time a video is checked or opened: a program that never writes a
// video does not load FFmpeg and the hundred-odd libraries it brings, which would add about 90 ms
// to every start. The library hands over its functions in this table, through one exported
// function named LUMETRA_VIDEO_FUNCTIONS.
#include "video/encoder.h"

// Changes whenever the table or the types it passes change, so a stale library is refused.
constexpr int ofVideoFunctionsVersion = 3;

struct ofVideoFunctions {
  int version;
  std::string (*check)(const ofVideoSettings& settings, bool overwrite);
  ofVideoEncoder* (*open)(const ofVideoSettings& settings, std::string* error);
  bool (*queuePixels)(ofVideoEncoder* encoder, const uint8_t* pixels);
  void (*pixelsDone)(ofVideoEncoder* encoder, const uint8_t* pixels);
  void (*queueSound)(ofVideoEncoder* encoder, const float* samples, int frames);
  std::string (*error)(ofVideoEncoder* encoder);
  std::string (*close)(ofVideoEncoder* encoder);
};

#define LUMETRA_VIDEO_FUNCTIONS "lumetraVideoFunctions"
