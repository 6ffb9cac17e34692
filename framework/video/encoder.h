#pragma once
// The video encoder: pictures and a stereo sound track written to a video file with FFmpeg's
// libraries, on a thread of its own, so that encoding runs while the next pictures are drawn.
//
// Choices the encoder makes:
// - The container follows the file name's ending, and only these are written: .mp4, .mov and
//   .mkv hold H.264 (libx264, yuv420p, BT.709, limited range) with AAC at 48000 Hz stereo; .webm
//   holds VP9 with Opus.
// - Quality is constant (x264's CRF, 0 lossless to 51; 18 by default, clean on thin coloured
//   lines), a key frame every two seconds. The preset trades speed for size: balanced is x264's
//   "veryfast", fast its "superfast" (larger files), small its "slow" without psychovisual
//   tuning (slower); VP9 is encoded for real time, except small ("good" quality at speed 4).
// - An MP4 is written fragmented (a fragment per key frame), so a file cut short by a crash or a
//   power loss still plays up to its last fragment; Matroska and WebM are written in clusters.
// All calls are made from one thread (the drawing thread); see encoder.cpp for the other one.
#include <cstdint>
#include <string>

// How hard the encoder works to make the file small.
enum ofVideoPreset { OF_VIDEO_BALANCED, OF_VIDEO_FAST, OF_VIDEO_SMALL };

// What a video file holds.
struct ofVideoSettings {
  std::string path;   // the file to write; its extension chooses the container
  int width = 1000;   // picture size in pixels (even numbers)
  int height = 1000;
  int fps = 60;       // pictures per second
  int quality = -1;   // constant quality 0 (best) to 51; -1 for the default
  int threads = 0;    // threads the video codec may use; 0 lets it choose by the machine's cores
  ofVideoPreset preset = OF_VIDEO_BALANCED;
};

// The default constant quality.
constexpr int OF_VIDEO_DEFAULT_QUALITY = 18;

struct ofVideoEncoder;

// Why these settings cannot be written, without creating anything; empty when they can. An
// existing file is refused unless overwrite is set.
std::string ofVideoCheck(const ofVideoSettings& settings, bool overwrite);
// Creates the file and starts the encoder thread; null and the reason in error on failure.
ofVideoEncoder* ofVideoOpen(const ofVideoSettings& settings, std::string* error);
// Queues a picture (width x height BGRA pixels, bottom row first, rows packed), which the
// encoder thread converts straight from `pixels` (a mapped pixel buffer, say): they must stay
// as they are until ofVideoPixelsDone returns for them. Waits while the queue is full; false once
// the encoder has failed.
bool ofVideoQueuePixels(ofVideoEncoder* encoder, const uint8_t* pixels);
// Waits until the encoder no longer reads the queued `pixels`.
void ofVideoPixelsDone(ofVideoEncoder* encoder, const uint8_t* pixels);
// Hands stereo interleaved float frames (48000 Hz) of the sound track to the encoder.
void ofVideoQueueSound(ofVideoEncoder* encoder, const float* samples, int frames);
// The first error of the encoder thread (a failed write), empty while all is well.
std::string ofVideoError(ofVideoEncoder* encoder);
// Encodes what is queued, finishes the file, joins the thread and frees the encoder; returns
// the first error, empty when the file is complete.
std::string ofVideoClose(ofVideoEncoder* encoder);
