#include "musicFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "framework.h"
#include "playlistFiles.h"

namespace fs = std::filesystem;

namespace {
// The folder's entries in natural name order; hidden entries (".name") are left out.
std::vector<fs::path> sortedEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.') entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
    return lumetraNaturalLess(a.filename().string(), b.filename().string());
  });
  return entries;
}

// Adds the folder's audio files, depth first; a folder reached twice (through links) is skipped.
void addFolder(const fs::path& folder, std::set<fs::path>& seen, std::vector<std::string>& files) {
  std::error_code error;
  const fs::path real = fs::canonical(folder, error);
  if (error || !seen.insert(real).second) return;
  for (const fs::path& entry : sortedEntries(folder)) {
    if (fs::is_directory(entry, error))
      addFolder(entry, seen, files);
    else if (fs::is_regular_file(entry, error) && ofSoundIsAudioFileName(entry.filename().string()))
      files.push_back(entry.string());
  }
}

}  // namespace

bool lumetraNaturalLess(const std::string& a, const std::string& b) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t zi = i, zj = j;  // the value's digits, leading zeros skipped
      while (zi < a.size() && a[zi] == '0') ++zi;
      while (zj < b.size() && b[zj] == '0') ++zj;
      size_t ei = zi, ej = zj;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      if (ei - zi != ej - zj) return ei - zi < ej - zj;
      const int order = a.compare(zi, ei - zi, b, zj, ej - zj);
      if (order != 0) return order < 0;
      i = ei;
      j = ej;
      continue;
    }
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // names equal but for case or leading zeros still get one fixed order
}

namespace {
// The playlists being read, so that one naming itself is not read again, and whether what they
// leave out is told.
struct Expansion {
  std::set<fs::path> playlistsOpen;
  bool warn = true;
};

std::string addMusic(const std::string& argument, Expansion& expansion, std::vector<std::string>& files);

// The titles playlists gave their files, by absolute path, for the tracks their tags leave unnamed.
std::map<std::string, std::string>& playlistTitles() {
  static std::map<std::string, std::string> titles;
  return titles;
}

// Adds what the playlist names; an entry that cannot be played gets one warning and is left out.
std::string addPlaylist(const fs::path& path, Expansion& expansion, std::vector<std::string>& files) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error) return "not readable";
  std::set<fs::path>& playlistsOpen = expansion.playlistsOpen;
  if (playlistsOpen.count(real)) return "a playlist that names itself";
  std::vector<lumetraPlaylistEntry> entries;
  const std::string why = lumetraReadPlaylist(path.string(), entries);
  if (!why.empty()) return why;
  playlistsOpen.insert(real);
  const size_t before = files.size();
  for (const lumetraPlaylistEntry& entry : entries) {
    const size_t had = files.size();
    const std::string skipped = addMusic(entry.location, expansion, files);
    if (!entry.title.empty() && files.size() == had + 1) playlistTitles()[files.back()] = entry.title;
    if (!skipped.empty() && expansion.warn)
      ofLogMessage(OF_WARNING, "playlist %s, line %d: %s: %s; skipped", path.c_str(), entry.line,
                   entry.location.c_str(), skipped.c_str());
  }
  playlistsOpen.erase(real);
  return files.size() == before ? "nothing in the playlist can be played" : "";
}

std::string addMusic(const std::string& argument, Expansion& expansion, std::vector<std::string>& files) {
  std::error_code error;
  const fs::path path = fs::absolute(argument, error).lexically_normal();
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) {
    // "-" is standard input.
    if (argument == "-" || lumetraIsUrl(argument)) return "streams and URLs are not read, only files and folders";
    return "no such file or folder";
  }
  if (access(path.c_str(), R_OK) != 0) return "not readable";
  if (fs::is_directory(status)) {
    if (access(path.c_str(), X_OK) != 0) return "not readable";
    std::set<fs::path> seen;
    const size_t before = files.size();
    addFolder(path, seen, files);
    if (files.size() == before) return "no audio files in the folder";
    return "";
  }
  if (!fs::is_regular_file(status)) return "not a file or folder";
  if (lumetraIsPlaylistFile(path.string())) return addPlaylist(path, expansion, files);
  files.push_back(path.string());
  return "";
}
}  // namespace

std::string lumetraAddMusic(const std::string& argument, std::vector<std::string>& files, bool warn) {
  Expansion expansion;
  expansion.warn = warn;
  return addMusic(argument, expansion, files);
}

std::string lumetraPlaylistTitle(const std::string& file) {
  const auto found = playlistTitles().find(file);
  return found == playlistTitles().end() ? "" : found->second;
}
