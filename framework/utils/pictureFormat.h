#pragma once
// Picture files told apart by their first bytes, for the picture module's decoders and for
// whatever looks for pictures by name (cover art beside a sound file).
#include <cstddef>

// The picture formats the framework reads.
enum ofPictureFormat { OF_PICTURE_NONE, OF_PICTURE_PNG, OF_PICTURE_JPEG, OF_PICTURE_WEBP };

// The format the bytes begin as; OF_PICTURE_NONE when none of those.
ofPictureFormat ofPictureFormatOf(const unsigned char* bytes, size_t size);
