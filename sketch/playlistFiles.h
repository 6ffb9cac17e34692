#pragma once
// Playlist files other players write: M3U and M3U8 (plain and extended), PLS and XSPF, read into
// the places they name.
#include <string>
#include <vector>

// One place a playlist names.
struct lumetraPlaylistEntry {
  std::string location;  // an absolute path, or the URL as written when it is not a local file
  int line = 0;          // the line of the playlist it is on, from 1
  std::string title;     // the title the playlist gives it (#EXTINF, TitleN, <title>); "" none
};

// scheme://...: a URL rather than a file name.
bool lumetraIsUrl(const std::string& text);
// The absolute path a file:// URL names (file:///... or file://localhost/...), decoded; "" when
// url is not a local file's URL.
std::string lumetraPathOfFileUrl(const std::string& url);
// The file:// URL of an absolute path, its bytes outside the unreserved ones and '/' encoded.
std::string lumetraFileUrlOf(const std::string& path);
// Whether the file is a playlist: by its ending (.m3u, .m3u8, .pls, .xspf, case ignored), or by
// its first line (#EXTM3U, [playlist], an XSPF document).
bool lumetraIsPlaylistFile(const std::string& path);
// Reads the playlist at path (absolute) into entries, in order: relative paths are taken from
// the playlist's folder, file:// URLs decoded, names read as UTF-8 or, in an M3U or PLS that is
// not valid UTF-8, as Latin-1; comments are left out. Returns "" on success, else why it cannot
// be read.
std::string lumetraReadPlaylist(const std::string& path, std::vector<lumetraPlaylistEntry>& entries);
