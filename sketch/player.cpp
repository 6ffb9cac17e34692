#include "player.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "musicFiles.h"

lumetraPlayer::lumetraPlayer(ofSoundPlayer& playing) : music(playing) {}

void lumetraPlayer::start(std::vector<std::string> tracks, bool loop, bool shuffle) {
  playlist.setTracks(std::move(tracks), loop);
  if (shuffle) playlist.shuffle();
  playCurrent();
}

void lumetraPlayer::update() {
  // A paused track still counts as playing; one that ended hands over to the next.
  if (!playlistOver && !music.isPlaying()) advance();
}

void lumetraPlayer::changeTrack(int step) {
  if (playlist.size() > 1 && playlist.move(step)) playCurrent();
}

void lumetraPlayer::playNext(const std::string& track) {
  playlist.insertNext(track);
  if (playlistOver) {
    if (playlist.size() > 1) playlist.move(1);
    playCurrent();
  } else {
    prepareNext();  // the track queued before gives way to this one
  }
}

void lumetraPlayer::togglePause() {
  if (!playlistOver) music.setPaused(!music.paused);
}

void lumetraPlayer::seek(float seconds) {
  const double length = lengthSeconds();
  if (playlistOver || !music.isPlaying() || length <= 0) return;
  const double at = std::clamp(elapsedSeconds() + seconds, 0.0, length);
  music.setPosition(static_cast<float>(at / length));
}

void lumetraPlayer::setVolume(int percent) {
  volumePercent = std::clamp(percent, 0, 100);
  isMuted = false;
  applyVolume();
}

void lumetraPlayer::toggleMute() {
  isMuted = !isMuted;
  applyVolume();
}

bool lumetraPlayer::over() const { return playlistOver; }

bool lumetraPlayer::anyPlayed() const { return played; }

bool lumetraPlayer::paused() const { return !playlistOver && music.paused; }

int lumetraPlayer::trackCount() const { return playlist.size(); }

int lumetraPlayer::volume() const { return volumePercent; }

bool lumetraPlayer::muted() const { return isMuted; }

float lumetraPlayer::heardVolume() const { return isMuted ? 0.0f : static_cast<float>(volumePercent) / 100.0f; }

std::string lumetraPlayer::title() const {
  const std::string tagged = music.getTitle();
  if (!tagged.empty() || playlist.size() == 0) return tagged;
  // A playlist's title stands in for a missing tag.
  const std::string listed = lumetraPlaylistTitle(playlist.current());
  if (!listed.empty()) return listed;
  const std::filesystem::path file = std::filesystem::path(playlist.current()).filename();
  // A tagged file without a title (an empty title tag, or only an artist): the name stands for
  // the title, as a tag would. A file with no tags at all shows its whole name.
  const bool named = music.hasTitleTag() || !music.getArtist().empty();
  return (named ? file.stem() : file).string();
}

std::string lumetraPlayer::artist() const { return music.getArtist(); }

std::string lumetraPlayer::album() const { return music.getAlbum(); }

std::string lumetraHeading(const std::string& title, const std::string& artist) {
  return artist.empty() ? title : title + " \u2014 " + artist;
}

std::string lumetraPlayer::heading() const { return lumetraHeading(title(), artist()); }

std::string lumetraPlayer::path() const { return playlistOver ? "" : playlist.current(); }

std::string lumetraPlayer::file() const {
  const std::string named = path();
  if (named.empty()) return "";
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(ofResolveDataPath(named), error);
  return error ? named : whole.string();
}

double lumetraPlayer::lengthSeconds() const {
  return music.getDurationSeconds();
}

double lumetraPlayer::elapsedSeconds() const { return music.getPosition() * lengthSeconds(); }

float lumetraPlayer::position() const { return music.getPosition(); }

void lumetraPlayer::playCurrent() {
  for (int tried = 0; tried < playlist.size(); ++tried) {
    music.loadFile(playlist.current(), false);
    if (music.loaded) {
      played = true;
      music.paused = false;  // a new track plays even if the last one was paused
      music.play();
      playlistOver = false;
      started();
      return;
    }
    if (!playlist.move(1)) break;
  }
  finish();
}

void lumetraPlayer::prepareNext() {
  upcomingStep = 0;
  for (int step = 1; step <= playlist.size(); ++step) {
    const std::string* track = playlist.peek(step);
    if (!track) return;
    upcoming.loadFile(*track, false);
    if (!upcoming.loaded) continue;
    upcomingStep = step;
    // Queued now, it follows the current one without a gap, whatever its rate; advance plays it
    // itself if it was not queued (the current one ended or stopped first).
    upcoming.playAfter(music);
    return;
  }
}

void lumetraPlayer::advance() {
  if (upcomingStep == 0) {
    finish();
    return;
  }
  playlist.move(upcomingStep);
  music.swapSound(upcoming);
  if (!music.isPlaying()) {  // not queued
    music.paused = false;
    music.play();
  }
  started();
}

void lumetraPlayer::started() {
  if (onTrackStarted) onTrackStarted();
  prepareNext();
}

void lumetraPlayer::finish() {
  playlistOver = true;
  if (onPlaylistOver) onPlaylistOver();
}

void lumetraPlayer::applyVolume() { ofSoundSetOutputVolume(heardVolume()); }
