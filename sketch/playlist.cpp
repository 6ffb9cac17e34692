/*
 * Keeps the track list and the index of the current track; peek works out where a step lands,
 * wrapping only with loop, and move takes that same place, so the two always agree. setTracks and
 * shuffle both go back to the first track.
 */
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

const std::string* lumetraPlaylist::peek(int step) const {
  int next = place + step;
  if (next < 0 || next >= size()) {
    if (!loop || size() == 0) return nullptr;
    // With loop, wraps in both directions: with 3 tracks, place 0 and step -4 gives -4 % 3 = -1,
    // then (-1 + 3) % 3 = 2.
    next = (next % size() + size()) % size();
  }
  return &tracks[next];
}

bool lumetraPlaylist::move(int step) {
  const std::string* next = peek(step);
  if (!next) return false;
  place = static_cast<int>(next - tracks.data());
  return true;
}

void lumetraPlaylist::insertNext(std::string track) {
  tracks.insert(tracks.begin() + (tracks.empty() ? 0 : place + 1), std::move(track));
}
