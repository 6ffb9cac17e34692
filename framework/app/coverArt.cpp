// ofSoundPlayer::getCoverArt lives here, where the application layer may use both its
// neighbours: the sound layer finds the picture's bytes, the picture module decodes them.
#include "graphics/image.h"
#include "sound/coverArt.h"
#include "sound/player.h"

bool ofSoundPlayer::getCoverArt(ofImage& image) {
  followQueue();
  std::string file, source;
  std::vector<unsigned char> picture;
  if (!loaded || ofAudioSoundGetPath(sound, &file) != OF_AUDIO_OK || !ofSoundReadCoverArt(file, picture, source))
    return false;
  return image.loadFromMemory(picture.data(), picture.size(), source);
}
