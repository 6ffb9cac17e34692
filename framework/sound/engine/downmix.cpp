#include "sound/engine/downmix.h"

#include <bitset>

// ITU-R BS.775: the front pair to its side at full level, the centre and the surrounds at -3 dB
// to their side (a centre to both), the low-frequency channel left out. More than 8 channels
// with no declared layout have no usual one: even channels go left, odd ones right, averaged.
namespace {
constexpr float minus3dB = 0.70710678f;

uint64_t usualLayout(int channels) {
  switch (channels) {
    case 3: return OF_AUDIO_FRONT_LEFT | OF_AUDIO_FRONT_RIGHT | OF_AUDIO_FRONT_CENTER;
    case 4: return OF_AUDIO_FRONT_LEFT | OF_AUDIO_FRONT_RIGHT | OF_AUDIO_BACK_LEFT | OF_AUDIO_BACK_RIGHT;
    case 5: return usualLayout(3) | OF_AUDIO_BACK_LEFT | OF_AUDIO_BACK_RIGHT;
    case 6: return usualLayout(5) | OF_AUDIO_LOW_FREQUENCY;
    case 7:
      return usualLayout(3) | OF_AUDIO_LOW_FREQUENCY | OF_AUDIO_BACK_CENTER | OF_AUDIO_SIDE_LEFT |
             OF_AUDIO_SIDE_RIGHT;
    case 8: return usualLayout(6) | OF_AUDIO_SIDE_LEFT | OF_AUDIO_SIDE_RIGHT;
    default: return 0;
  }
}

// Gains of one position: {left, right}.
void gains(uint64_t position, float* left, float* right) {
  const uint64_t fullLeft = OF_AUDIO_FRONT_LEFT, fullRight = OF_AUDIO_FRONT_RIGHT;
  const uint64_t lefts = OF_AUDIO_BACK_LEFT | OF_AUDIO_FRONT_LEFT_OF_CENTER | OF_AUDIO_SIDE_LEFT |
                         OF_AUDIO_TOP_FRONT_LEFT | OF_AUDIO_TOP_BACK_LEFT;
  const uint64_t rights = OF_AUDIO_BACK_RIGHT | OF_AUDIO_FRONT_RIGHT_OF_CENTER | OF_AUDIO_SIDE_RIGHT |
                          OF_AUDIO_TOP_FRONT_RIGHT | OF_AUDIO_TOP_BACK_RIGHT;
  const uint64_t centres = OF_AUDIO_FRONT_CENTER | OF_AUDIO_BACK_CENTER | OF_AUDIO_TOP_CENTER |
                           OF_AUDIO_TOP_FRONT_CENTER | OF_AUDIO_TOP_BACK_CENTER;
  *left = position == fullLeft ? 1 : (position & (lefts | centres)) ? minus3dB : 0;
  *right = position == fullRight ? 1 : (position & (rights | centres)) ? minus3dB : 0;
}
}  // namespace

ofAudioDownmix ofAudioMakeDownmix(int channels, uint64_t layout) {
  ofAudioDownmix mix;
  mix.channels = channels < ofAudioDownmix::maxChannels ? channels : ofAudioDownmix::maxChannels;
  if (static_cast<int>(std::bitset<64>(layout).count()) != channels) layout = usualLayout(channels);
  if (layout == 0) {
    const int lefts = (mix.channels + 1) / 2, rights = mix.channels / 2;
    for (int c = 0; c < mix.channels; ++c) {
      if (c % 2)
        mix.right[c] = 1.0f / rights;
      else
        mix.left[c] = 1.0f / lefts;
    }
    return mix;
  }
  int c = 0;
  for (int bit = 0; bit < 64 && c < mix.channels; ++bit)
    if (layout >> bit & 1) {
      gains(uint64_t(1) << bit, &mix.left[c], &mix.right[c]);
      ++c;
    }
  return mix;
}

void ofAudioApplyDownmix(const ofAudioDownmix& mix, const float* in, float* out, long frames) {
  for (long f = 0; f < frames; ++f) {
    const float* frame = in + f * mix.channels;
    float l = 0, r = 0;
    for (int c = 0; c < mix.channels; ++c) {
      l += frame[c] * mix.left[c];
      r += frame[c] * mix.right[c];
    }
    out[f * 2] = l;
    out[f * 2 + 1] = r;
  }
}
