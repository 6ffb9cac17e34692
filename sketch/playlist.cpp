#include "playlist.h"

#include <utility>

#include "framework.h"

void lumetraPlaylist::setTracks(std::vector<std::string> list, bool looping) {
  tracks = std::move(list);
  loop = looping;
  place = 0;
}

void lumetraPlaylist::shuffle() {
  for (int i = size() - 1; i > 0; --i) {
    int j = static_cast<int>(ofRandomUnit() * (i + 1));
    if (j > i) j = i;
    std::swap(tracks[i], tracks[j]);
  }
  place = 0;
}

int lumetraPlaylist::size() const { return static_cast<int>(tracks.size()); }

const std::string& lumetraPlaylist::current() const { return tracks[place]; }

bool lumetraPlaylist::move(int step) {
  int next = place + step;
  if (next < 0 || next >= size()) {
    if (!loop || size() == 0) return false;
    next = (next % size() + size()) % size();
  }
  place = next;
  return true;
}
