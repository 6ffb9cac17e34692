#include "playlistFiles.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "utils/textEncoding.h"

namespace fs = std::filesystem;

namespace {
// none means the file is not read as a playlist; m3u8 differs from m3u only in skipping the
// Latin-1 conversion.
enum class Kind { none, m3u, m3u8, pls, xspf };

// Playlists are small; anything larger is not one.
constexpr std::streamsize maxBytes = 16 << 20;

// Bytes go through unsigned char because std::tolower takes only values an unsigned char can hold,
// and UTF-8 bytes above 127 would otherwise be negative.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

std::string trimmed(const std::string& text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  // base() gives the position just past the last non-blank character; for an all-blank text first
  // is the end and last the start, so the result is empty.
  const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return first < last ? std::string(first, last) : std::string();
}

// Up to limit bytes of the file; false when it cannot be read.
bool readBytes(const std::string& path, std::streamsize limit, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  // A known size below limit sizes the buffer exactly; otherwise limit bytes are set aside and the
  // buffer shrinks to what was actually read.
  if (!error && size < static_cast<uintmax_t>(limit)) limit = static_cast<std::streamsize>(size);
  bytes.assign(static_cast<size_t>(limit), '\0');
  in.read(&bytes[0], limit);
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.erase(0, 3);  // a byte-order mark
  // A read that stops short sets eof and fail but not bad, so a file shorter than limit still
  // counts as read.
  return !in.bad();
}

Kind kindOf(const std::string& path) {
  const std::string ending = lower(fs::path(path).extension().string());
  if (ending == ".m3u") return Kind::m3u;
  if (ending == ".m3u8") return Kind::m3u8;
  if (ending == ".pls") return Kind::pls;
  if (ending == ".xspf") return Kind::xspf;
  std::string start;
  // Without a known ending, the first 1024 bytes are checked, after leading blanks are trimmed and
  // the text is lower-cased.
  if (!readBytes(path, 1024, start)) return Kind::none;
  start = lower(trimmed(start));
  if (startsWith(start, "#extm3u")) return Kind::m3u;
  if (startsWith(start, "[playlist]")) return Kind::pls;
  if (startsWith(start, "<?xml") && start.find("<playlist") != std::string::npos &&
      start.find("xspf.org/ns/0") != std::string::npos)
    return Kind::xspf;
  return Kind::none;
}

std::string percentDecoded(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // A % counts only when two hex digits follow it; a lone % or %zz is kept as written. For
    // example, "a%20b" becomes "a b".
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// Where an entry written as `written` lies, for a playlist in folder: a file:// URL decoded, a
// relative path (a URI reference when uri) taken from the folder; other URLs are kept as written.
std::string resolved(const std::string& written, const fs::path& folder, bool uri) {
  if (lower(written.substr(0, 7)) == "file://") {
    const std::string path = lumetraPathOfFileUrl(written);
    // A file URL with another host, or without a path, keeps its written form.
    return path.empty() ? written : path;
  }
  if (lumetraIsUrl(written)) return written;
  // Only XSPF locations are percent-decoded; M3U and PLS lines are taken literally, so a %20 in
  // them stays as written.
  const fs::path path = uri ? percentDecoded(written) : written;
  return (path.is_absolute() ? path : folder / path).lexically_normal().string();
}

// Each line of text, trimmed, with its number from 1.
template <typename Take>
void eachLine(const std::string& text, Take take) {
  int number = 0;
  // The loop runs while at <= size, so a text ending in a newline yields a last empty line. Every
  // line counts, blank or not, so each number matches the file's own line.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    take(trimmed(text.substr(at, end - at)), ++number);
    at = end + 1;
  }
}

void readM3u(const std::string& text, const fs::path& folder, std::vector<lumetraPlaylistEntry>& entries) {
  std::string title;  // from the #EXTINF line before the entry
  eachLine(text, [&](const std::string& line, int number) {
    if (line.empty()) return;
    if (line[0] == '#') {
      if (startsWith(line, "#EXTINF:")) {
        const size_t comma = line.find(',');
        // "#EXTINF:-1,Song" gives "Song". The title waits for the next entry line and is cleared
        // after it, so it never carries over to a later entry.
        title = comma == std::string::npos ? "" : trimmed(line.substr(comma + 1));
      }
      return;
    }
    entries.push_back({resolved(line, folder, false), number, title});
    title.clear();
  });
}

void readPls(const std::string& text, const fs::path& folder, std::vector<lumetraPlaylistEntry>& entries) {
  // std::map orders the entries by N as a number, so File2 comes before File10 whatever order the
  // lines are in.
  std::map<long, lumetraPlaylistEntry> numbered;  // FileN and TitleN by N, which gives the order
  eachLine(text, [&](const std::string& line, int number) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return;
    const std::string key = lower(trimmed(line.substr(0, equals)));
    const std::string value = trimmed(line.substr(equals + 1));
    const bool file = startsWith(key, "file"), title = startsWith(key, "title");
    if (!file && !title) return;
    // "file" has 4 letters and "title" 5. Keys such as "filename" leave non-digits here and are
    // dropped, as NumberOfEntries is above.
    const std::string digits = key.substr(file ? 4 : 5);
    // At most nine digits keeps std::stol within even a 32-bit long.
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return;
    lumetraPlaylistEntry& entry = numbered[std::stol(digits)];
    if (title) {
      entry.title = value;
    } else {
      entry.location = resolved(value, folder, false);
      entry.line = number;
    }
  });
  // A TitleN without a matching FileN has no location and is dropped.
  for (auto& item : numbered)
    if (!item.second.location.empty()) entries.push_back(std::move(item.second));
}

// XSPF through expat: each <track>'s <location> and <title>, names compared without namespace.
struct XspfReader {
  XML_Parser parser = nullptr;
  const fs::path* folder = nullptr;
  std::vector<lumetraPlaylistEntry>* entries = nullptr;
  int depthInTrack = 0;  // elements open from <track> down; 0 outside one
  // Points at location or track.title while such a child of <track> is open; null otherwise.
  std::string* collecting = nullptr;
  lumetraPlaylistEntry track;
  std::string location;

  static std::string localName(const XML_Char* name) {
    const char* bar = std::strrchr(name, '|');
    // XML_ParserCreateNS joins the namespace URI and the local name with '|', so the local name
    // follows the last bar; a name without a namespace is taken whole.
    return bar ? bar + 1 : name;
  }
  static void XMLCALL opened(void* data, const XML_Char* name, const XML_Char**) {
    auto& r = *static_cast<XspfReader*>(data);
    const std::string element = localName(name);
    if (r.depthInTrack == 0) {
      if (element != "track") return;
      r.track = lumetraPlaylistEntry();
      r.location.clear();
    } else if (r.depthInTrack == 1 && element == "location" && r.location.empty()) {
      r.track.line = static_cast<int>(XML_GetCurrentLineNumber(r.parser));
      r.collecting = &r.location;
    } else if (r.depthInTrack == 1 && element == "title") {
      r.collecting = &r.track.title;
    }
    ++r.depthInTrack;
  }
  static void XMLCALL closed(void* data, const XML_Char*) {
    auto& r = *static_cast<XspfReader*>(data);
    if (r.depthInTrack == 0) return;
    r.collecting = nullptr;
    if (--r.depthInTrack > 0) return;
    const std::string written = trimmed(r.location);
    // A track whose location is missing or blank is skipped.
    if (written.empty()) return;
    r.track.location = resolved(written, *r.folder, true);
    r.track.title = trimmed(r.track.title);
    r.entries->push_back(r.track);
  }
  static void XMLCALL text(void* data, const XML_Char* s, int length) {
    auto& r = *static_cast<XspfReader*>(data);
    // expat may deliver one element's text in several pieces, so each piece is appended.
    if (r.collecting) r.collecting->append(s, static_cast<size_t>(length));
  }
};

std::string readXspf(const std::string& text, const fs::path& folder, std::vector<lumetraPlaylistEntry>& entries) {
  XspfReader reader;
  reader.parser = XML_ParserCreateNS(nullptr, '|');
  if (!reader.parser) return "out of memory";
  reader.folder = &folder;
  reader.entries = &entries;
  XML_SetUserData(reader.parser, &reader);
  XML_SetElementHandler(reader.parser, XspfReader::opened, XspfReader::closed);
  XML_SetCharacterDataHandler(reader.parser, XspfReader::text);
  std::string why;
  // The whole text is parsed in a single final call; maxBytes keeps its size within int.
  if (XML_Parse(reader.parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR)
    why = "not a valid XSPF playlist (line " + std::to_string(XML_GetCurrentLineNumber(reader.parser)) + ": " +
          XML_ErrorString(XML_GetErrorCode(reader.parser)) + ")";
  // Entries pushed before a parse error stay in entries even though a reason is returned.
  XML_ParserFree(reader.parser);
  return why;
}
}  // namespace

bool lumetraIsUrl(const std::string& text) {
  const size_t colon = text.find("://");
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<long>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

std::string lumetraPathOfFileUrl(const std::string& url) {
  if (lower(url.substr(0, 7)) != "file://") return "";
  const std::string rest = url.substr(7);
  const size_t slash = rest.find('/');
  const std::string host = lower(rest.substr(0, slash));
  if (slash == std::string::npos || (!host.empty() && host != "localhost")) return "";
  return fs::path(percentDecoded(rest.substr(slash))).lexically_normal().string();
}

std::string lumetraFileUrlOf(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // Each other byte, including each byte of a UTF-8 character, becomes % and two upper-case hex
    // digits: a space becomes %20.
    if (std::isalnum(c) || std::strchr("/-._~", ch)) {
      url += ch;
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

bool lumetraIsPlaylistFile(const std::string& path) { return kindOf(path) != Kind::none; }

std::string lumetraReadPlaylist(const std::string& path, std::vector<lumetraPlaylistEntry>& entries) {
  const Kind kind = kindOf(path);
  std::string text;
  if (kind == Kind::none) return "not a playlist";
  if (!readBytes(path, maxBytes + 1, text)) return "not readable";
  // Reading one byte more than maxBytes tells a file that is over the limit apart from one exactly
  // at it.
  if (static_cast<std::streamsize>(text.size()) > maxBytes) return "too large for a playlist";
  const fs::path folder = fs::path(path).parent_path();
  // XSPF text is handed over as raw bytes, since expat reads the encoding the document declares.
  if (kind == Kind::xspf) return readXspf(text, folder, entries);  // XML says its own encoding
  // An M3U8 is UTF-8; an M3U or PLS often is too, and otherwise is Latin-1.
  if (kind != Kind::m3u8) text = ofUtf8OrLatin1(text);
  if (kind == Kind::pls)
    readPls(text, folder, entries);
  else
    readM3u(text, folder, entries);
  // An empty result means success, even when the playlist named no entries.
  return "";
}
