#include "coverUrl.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "framework.h"
#include "playlistFiles.h"
#include "sound/coverArt.h"
#include "utils/pictureFormat.h"

namespace {
// The track last asked about, its URL, and the file written for it (removed at exit).
struct CoverUrl {
  std::string track, url, written;
  ~CoverUrl() { forget(); }
  void forget() {
    if (!written.empty()) std::remove(written.c_str());
    written.clear();
  }
} COVER;

const char* endingOf(const std::vector<unsigned char>& picture) {
  switch (ofPictureFormatOf(picture.data(), picture.size())) {
    case OF_PICTURE_PNG: return ".png";
    case OF_PICTURE_JPEG: return ".jpg";
    case OF_PICTURE_WEBP: return ".webp";
    default: return nullptr;
  }
}

std::string writtenCover(const std::vector<unsigned char>& picture) {
  const char* ending = endingOf(picture);
  if (!ending) return "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  std::filesystem::path folder = runtime && *runtime ? runtime : std::filesystem::temp_directory_path(error);
  if (error || folder.empty()) return "";
  // A new name for each track: a widget that caches by URL shows the new picture.
  static int count = 0;
  const std::string path =
      (folder / ("lumetra-" + std::to_string(getpid()) + "-cover-" + std::to_string(++count) + ending)).string();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return "";
  const bool whole = std::fwrite(picture.data(), 1, picture.size(), out) == picture.size();
  if (std::fclose(out) != 0 || !whole) {
    std::remove(path.c_str());
    return "";
  }
  COVER.written = path;
  return path;
}
}  // namespace

std::string lumetraCoverUrl(const std::string& trackPath) {
  if (trackPath == COVER.track) return COVER.url;
  COVER.forget();
  COVER.track = trackPath;
  COVER.url.clear();
  std::vector<unsigned char> picture;
  std::string source;
  if (!ofSoundReadCoverArt(trackPath, picture, source)) return "";
  std::error_code error;
  // The picture beside the track is a file already; a picture in the tags is written out.
  const std::string file = std::filesystem::is_regular_file(source, error) ? source : writtenCover(picture);
  if (!file.empty()) COVER.url = lumetraFileUrlOf(file);
  return COVER.url;
}
