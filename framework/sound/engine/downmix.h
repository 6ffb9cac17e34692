#pragma once
// Internal to the audio engine: files of more than two channels mixed down to stereo.
#include <cstdint>

// Channel positions as bits of FFmpeg's mask, which is also WAVE's (the order channels are
// stored in when a file declares them).
enum : uint64_t {
  OF_AUDIO_FRONT_LEFT = 1 << 0,
  OF_AUDIO_FRONT_RIGHT = 1 << 1,
  OF_AUDIO_FRONT_CENTER = 1 << 2,
  OF_AUDIO_LOW_FREQUENCY = 1 << 3,
  OF_AUDIO_BACK_LEFT = 1 << 4,
  OF_AUDIO_BACK_RIGHT = 1 << 5,
  OF_AUDIO_FRONT_LEFT_OF_CENTER = 1 << 6,
  OF_AUDIO_FRONT_RIGHT_OF_CENTER = 1 << 7,
  OF_AUDIO_BACK_CENTER = 1 << 8,
  OF_AUDIO_SIDE_LEFT = 1 << 9,
  OF_AUDIO_SIDE_RIGHT = 1 << 10,
  OF_AUDIO_TOP_CENTER = 1 << 11,
  OF_AUDIO_TOP_FRONT_LEFT = 1 << 12,
  OF_AUDIO_TOP_FRONT_CENTER = 1 << 13,
  OF_AUDIO_TOP_FRONT_RIGHT = 1 << 14,
  OF_AUDIO_TOP_BACK_LEFT = 1 << 15,
  OF_AUDIO_TOP_BACK_CENTER = 1 << 16,
  OF_AUDIO_TOP_BACK_RIGHT = 1 << 17
};

// Gains from each channel of a file to the left and right of the mix.
struct ofAudioDownmix {
  static constexpr int maxChannels = 64;
  int channels = 0;
  float left[maxChannels] = {};
  float right[maxChannels] = {};
};

// The gains for `channels` channels (3 to maxChannels) laid out as `layout` says,
// one bit per channel in storage order; a layout of another count (0 when the file declares
// none) gives way to the usual one for the count.
ofAudioDownmix ofAudioMakeDownmix(int channels, uint64_t layout);
// Mixes `frames` frames of the mix's channels into stereo frames.
void ofAudioApplyDownmix(const ofAudioDownmix& mix, const float* in, float* out, long frames);
