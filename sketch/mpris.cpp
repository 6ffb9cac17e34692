/*
 * Publishes the player on the desktop session bus under the MPRIS interfaces, so the desktop's
 * media controls can read its state and drive it. State holds the bus, the two vtable slots and
 * what was last announced; every sd-bus callback gets it as userdata and acts on the lumetraPlayer
 * directly or through the owner's seekBy, setVolume and quit hooks. start must come first; update
 * then serves pending calls and announces PlaybackStatus when it differs, while trackStarted,
 * volumeChanged and seeked announce changes the owner made itself. Handlers that change playback
 * request a redraw, so a resting window shows the change.
 */
#include "mpris.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework.h"
#include "playlistFiles.h"
#include "sessionBus.h"

namespace {
constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* busName = "org.mpris.MediaPlayer2.lumetra";
// Converts seconds to the microsecond times MPRIS uses: 12.5 s is 12500000.
constexpr double microseconds = 1e6;
}  // namespace

struct lumetraMpris::State {
  lumetraMpris& owner;
  lumetraPlayer& player;
  bool loop = false, shuffle = false;
  sd_bus* bus = nullptr;
  sd_bus_slot* slots[2] = {};     // the root and Player interfaces
  const char* status = nullptr;  // PlaybackStatus as last told
  bool stopped = false;          // Stop: paused at the start until Play
  bool quitAsked = false;        // Quit: the program ends once the bus is served
  int tracksStarted = 0;         // numbers the tracks for mpris:trackid
  // The object path of the current track, renewed by trackStarted; SetPosition acts only when the
  // caller's path matches it.
  char trackId[64] = {};

  State(lumetraMpris& o, lumetraPlayer& p) : owner(o), player(p) {}

  // Returns one of three literals, each from a single return, so update can compare the result
  // with status by pointer.
  const char* playbackStatus() const {
    // Stopped lasts until playing resumes, whether through the bus or a key.
    if (player.over() || (stopped && player.paused())) return "Stopped";
    return player.paused() ? "Paused" : "Playing";
  }
  // Elapsed time rounded to whole microseconds: 1.0000004 s gives 1000000.
  int64_t positionUs() const { return static_cast<int64_t>(std::llround(player.elapsedSeconds() * microseconds)); }

  // Emits PropertiesChanged for one property, or two when more is given; sd-bus reads names up to
  // the closing nullptr and fetches each value through property. Without a bus nothing is sent.
  void changed(const char* interface, const char* property, const char* more = nullptr) {
    if (bus) sd_bus_emit_properties_changed(bus, objectPath, interface, property, more, nullptr);
  }
  void emitSeeked() {
    if (bus) sd_bus_emit_signal(bus, objectPath, playerInterface, "Seeked", "x", positionUs());
  }
  // Moves the track to `seconds` from its start, as the arrow keys move it.
  void seekTo(double seconds) {
    // Goes through the owner's seek as a relative move, so Seeked is emitted as for a key: at 40
    // s, seekTo(10) passes -30.
    if (owner.seekBy) owner.seekBy(static_cast<float>(seconds - player.elapsedSeconds()));
  }
  // Ends the Stop state and unpauses only when paused, so Play while playing changes nothing.
  void play() {
    stopped = false;
    if (player.paused()) player.togglePause();
  }
  // The bus changed something: while the window rests, a frame shows it.
  static int done(sd_bus_message* call) {
    // The empty reply that ends every playback method.
    ofRequestRedraw();
    return sd_bus_reply_method_return(call, "");
  }
};

namespace {
using State = lumetraMpris::State;

// Recovers the State that start registered as the vtables' userdata.
State& of(void* data) { return *static_cast<State*>(data); }

// An entry of the metadata holding text; none for "".
int appendText(sd_bus_message* m, const char* key, const std::string& text) {
  return text.empty() ? 0 : sd_bus_message_append(m, "{sv}", key, "s", text.c_str());
}

int metadata(sd_bus_message* m, State& s) {
  // Opens the a{sv} dictionary; once the playlist is over it is closed empty, so Metadata names no
  // track.
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r < 0 || s.player.over()) return r < 0 ? r : sd_bus_message_close_container(m);
  const int64_t length = static_cast<int64_t>(std::llround(s.player.lengthSeconds() * microseconds));
  // Each later entry is appended only while every earlier call succeeded, and the first negative
  // result is returned.
  r = sd_bus_message_append(m, "{sv}{sv}", "mpris:trackid", "o", s.trackId, "mpris:length", "x", length);
  if (r >= 0) r = appendText(m, "xesam:title", s.player.title());
  const std::string artist = s.player.artist();
  // xesam:artist is a string array, here of one name; the 1 is its element count.
  if (r >= 0 && !artist.empty()) r = sd_bus_message_append(m, "{sv}", "xesam:artist", "as", 1, artist.c_str());
  if (r >= 0) r = appendText(m, "xesam:album", s.player.album());
  if (r >= 0) r = appendText(m, "xesam:url", lumetraFileUrlOf(s.player.file()));
  if (r >= 0 && s.owner.coverArtUrl) r = appendText(m, "mpris:artUrl", s.owner.coverArtUrl());
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// Every property of both interfaces, by name.
int property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* data, sd_bus_error*) {
  // Compares the requested name with each property in turn; an unknown name gives -ENOENT.
  State& s = of(data);
  const auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  const int yes = 1, no = 0;
  // CanPlay, CanPause and CanSeek hold only while the playlist is not over; booleans are passed as
  // int, as the b type reads them.
  const int playable = !s.player.over();
  if (is("Identity") || is("DesktopEntry")) return sd_bus_message_append(reply, "s", "lumetra");
  if (is("CanQuit") || is("CanRaise") || is("CanControl")) return sd_bus_message_append(reply, "b", yes);
  if (is("CanPlay") || is("CanPause") || is("CanSeek")) return sd_bus_message_append(reply, "b", playable);
  if (is("HasTrackList") || is("Fullscreen") || is("CanSetFullscreen"))
    return sd_bus_message_append(reply, "b", no);
  // Next and Previous are offered only with more than one track.
  if (is("CanGoNext") || is("CanGoPrevious")) return sd_bus_message_append(reply, "b", s.player.trackCount() > 1);
  if (is("SupportedUriSchemes")) return sd_bus_message_append(reply, "as", 1, "file");
  // The 9 is the count of the MIME types that follow and must match them.
  if (is("SupportedMimeTypes"))
    return sd_bus_message_append(reply, "as", 9, "audio/mpeg", "audio/flac", "audio/x-wav", "audio/ogg", "audio/opus",
                                 "audio/aac", "audio/mp4", "audio/x-aiff", "audio/x-ms-wma");
  if (is("PlaybackStatus")) return sd_bus_message_append(reply, "s", s.playbackStatus());
  if (is("LoopStatus")) return sd_bus_message_append(reply, "s", s.loop ? "Playlist" : "None");
  if (is("Shuffle")) return sd_bus_message_append(reply, "b", s.shuffle ? yes : no);
  if (is("Rate") || is("MinimumRate") || is("MaximumRate")) return sd_bus_message_append(reply, "d", 1.0);
  if (is("Volume")) return sd_bus_message_append(reply, "d", static_cast<double>(s.player.heardVolume()));
  if (is("Position")) return sd_bus_message_append(reply, "x", s.positionUs());
  if (is("Metadata")) return metadata(reply, s);
  return -ENOENT;
}

// Reads the Volume written on the bus as a fraction and hands the owner percent: 0.456 becomes 46.
// A NaN or infinite value is ignored; the redraw is requested either way.
int setVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* data, sd_bus_error*) {
  State& s = of(data);
  double volume = 0;
  const int r = sd_bus_message_read(value, "d", &volume);
  if (r < 0) return r;
  if (s.owner.setVolume && std::isfinite(volume)) s.owner.setVolume(static_cast<int>(std::lround(volume * 100)));
  ofRequestRedraw();
  return 0;
}

// Brings the window forward and replies with no values.
int raise(sd_bus_message* call, void*, sd_bus_error*) {
  ofRaiseWindow();
  return sd_bus_reply_method_return(call, "");
}

// Only marks the request; update calls the owner's quit once this round of serving is done.
int quit(sd_bus_message* call, void* data, sd_bus_error*) {
  of(data).quitAsked = true;
  return sd_bus_reply_method_return(call, "");
}

// Serves Play, Pause and PlayPause by member name: Play always plays; PlayPause plays when paused
// or after Stop, else pauses; Pause pauses only when playing.
int playPause(sd_bus_message* call, void* data, sd_bus_error*) {
  State& s = of(data);
  const char* member = sd_bus_message_get_member(call);
  const bool paused = s.player.paused() || s.stopped;
  if (std::strcmp(member, "Play") == 0 || (std::strcmp(member, "PlayPause") == 0 && paused))
    s.play();
  else if (!s.player.paused())
    s.player.togglePause();
  return State::done(call);
}

// Pauses, returns to the start and marks stopped, so PlaybackStatus reads Stopped until play
// resumes; once the playlist is over nothing changes.
int stop(sd_bus_message* call, void* data, sd_bus_error*) {
  State& s = of(data);
  if (!s.player.over()) {
    if (!s.player.paused()) s.player.togglePause();
    s.seekTo(0);
    s.stopped = true;
  }
  return State::done(call);
}

// Next or Previous ends the Stop state; the member name picks the direction, +1 or -1.
int nextOrPrevious(sd_bus_message* call, void* data, sd_bus_error*) {
  State& s = of(data);
  s.stopped = false;
  s.player.changeTrack(std::strcmp(sd_bus_message_get_member(call), "Next") == 0 ? 1 : -1);
  return State::done(call);
}

int seek(sd_bus_message* call, void* data, sd_bus_error*) {
  State& s = of(data);
  int64_t offset = 0;
  const int r = sd_bus_message_read(call, "x", &offset);
  if (r < 0) return r;
  if (!s.player.over()) {
    // The offset is relative, in microseconds: 5000000 at 58 s of a 60 s track gives 63 s, which
    // with more than one track moves to the next; a negative target goes to 0.
    const double target = s.player.elapsedSeconds() + offset / microseconds;
    // Past the end goes to the next track, as MPRIS asks.
    if (target >= s.player.lengthSeconds() && s.player.trackCount() > 1)
      s.player.changeTrack(1);
    else
      s.seekTo(target < 0 ? 0 : target);
  }
  return State::done(call);
}

int setPosition(sd_bus_message* call, void* data, sd_bus_error*) {
  State& s = of(data);
  const char* track = nullptr;
  int64_t position = 0;
  const int r = sd_bus_message_read(call, "ox", &track, &position);
  if (r < 0) return r;
  // A position for another track, or outside this one, is ignored.
  const double seconds = position / microseconds;
  // trackStarted renews trackId for each track, so a client still holding an earlier track's path
  // is turned away.
  if (!s.player.over() && std::strcmp(track, s.trackId) == 0 && seconds >= 0 && seconds <= s.player.lengthSeconds())
    s.seekTo(seconds);
  return State::done(call);
}

// Accepts only a file URL naming a readable local file, answering anything else with an
// InvalidArgs error; the file goes to playNext and the Stop state ends.
int openUri(sd_bus_message* call, void* data, sd_bus_error* error) {
  State& s = of(data);
  const char* uri = nullptr;
  const int r = sd_bus_message_read(call, "s", &uri);
  if (r < 0) return r;
  const std::string path = lumetraPathOfFileUrl(uri);
  if (path.empty() || access(path.c_str(), R_OK) != 0)
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "not a readable local file: %s", uri);
  s.stopped = false;
  s.player.playNext(path);
  return State::done(call);
}

// unprivileged lets unprivileged callers use a member; emits properties send their new value in
// PropertiesChanged; fixed ones are declared constant and never announced.
constexpr uint64_t unprivileged = SD_BUS_VTABLE_UNPRIVILEGED;
constexpr uint64_t emits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
constexpr uint64_t fixed = SD_BUS_VTABLE_PROPERTY_CONST;

// The root interface: Raise, Quit and properties that never change, all answered by property.
const sd_bus_vtable rootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", raise, unprivileged),
    SD_BUS_METHOD("Quit", "", "", quit, unprivileged),
    SD_BUS_PROPERTY("CanQuit", "b", property, 0, fixed),
    SD_BUS_PROPERTY("CanRaise", "b", property, 0, fixed),
    SD_BUS_PROPERTY("Fullscreen", "b", property, 0, fixed),
    SD_BUS_PROPERTY("CanSetFullscreen", "b", property, 0, fixed),
    SD_BUS_PROPERTY("HasTrackList", "b", property, 0, fixed),
    SD_BUS_PROPERTY("Identity", "s", property, 0, fixed),
    SD_BUS_PROPERTY("DesktopEntry", "s", property, 0, fixed),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", property, 0, fixed),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", property, 0, fixed),
    SD_BUS_VTABLE_END};

// The Player interface. Position carries no change flag: clients read it when needed and learn of
// jumps from the Seeked signal.
const sd_bus_vtable playerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", nextOrPrevious, unprivileged),
    SD_BUS_METHOD("Previous", "", "", nextOrPrevious, unprivileged),
    SD_BUS_METHOD("Pause", "", "", playPause, unprivileged),
    SD_BUS_METHOD("PlayPause", "", "", playPause, unprivileged),
    SD_BUS_METHOD("Stop", "", "", stop, unprivileged),
    SD_BUS_METHOD("Play", "", "", playPause, unprivileged),
    SD_BUS_METHOD("Seek", "x", "", seek, unprivileged),
    SD_BUS_METHOD("SetPosition", "ox", "", setPosition, unprivileged),
    SD_BUS_METHOD("OpenUri", "s", "", openUri, unprivileged),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", property, 0, emits),
    SD_BUS_PROPERTY("LoopStatus", "s", property, 0, fixed),
    SD_BUS_PROPERTY("Rate", "d", property, 0, fixed),
    SD_BUS_PROPERTY("Shuffle", "b", property, 0, fixed),
    SD_BUS_PROPERTY("Metadata", "a{sv}", property, 0, emits),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", property, setVolume, 0, emits | unprivileged),
    SD_BUS_PROPERTY("Position", "x", property, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", property, 0, fixed),
    SD_BUS_PROPERTY("MaximumRate", "d", property, 0, fixed),
    SD_BUS_PROPERTY("CanGoNext", "b", property, 0, emits),
    SD_BUS_PROPERTY("CanGoPrevious", "b", property, 0, emits),
    SD_BUS_PROPERTY("CanPlay", "b", property, 0, emits),
    SD_BUS_PROPERTY("CanPause", "b", property, 0, emits),
    SD_BUS_PROPERTY("CanSeek", "b", property, 0, emits),
    SD_BUS_PROPERTY("CanControl", "b", property, 0, fixed),
    SD_BUS_VTABLE_END};

// The reply to asking for the name: taken by another program (a second lumetra), the name of
// this instance is asked for instead, as MPRIS names instances.
int nameReply(sd_bus_message* reply, void* data, sd_bus_error*) {
  State& s = of(data);
  uint32_t result = 0;
  // A failed or unreadable reply is dropped without asking for another name.
  if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "u", &result) < 0) return 0;
  constexpr uint32_t exists = 3;
  if (result == exists) {
    // For example, process 4242 asks for org.mpris.MediaPlayer2.lumetra.instance4242; the reply to
    // that request is not awaited.
    const std::string instance = std::string(busName) + ".instance" + std::to_string(getpid());
    sd_bus_request_name_async(s.bus, nullptr, instance.c_str(), 0, nullptr, nullptr);
  }
  return 0;
}
}  // namespace

// State keeps references to this object and the player, so both must outlive it; loop and shuffle
// are set only here and reported as LoopStatus and Shuffle.
lumetraMpris::lumetraMpris(lumetraPlayer& player, bool loop, bool shuffle)
    : state(std::make_unique<State>(*this, player)) {
  state->loop = loop;
  state->shuffle = shuffle;
}

lumetraMpris::~lumetraMpris() { lumetraCloseSessionBus(state->bus, state->slots); }  // the reply to Quit goes out

// Opens the session bus, registers both interfaces on one object path with State as userdata, then
// asks for the name without waiting. On any failure the bus is closed and false returned. The
// status recorded here is what update first compares against.
bool lumetraMpris::start() {
  State& s = *state;
  s.bus = lumetraOpenSessionBus("the desktop's player controls are off");
  if (!s.bus) return false;
  if (sd_bus_add_object_vtable(s.bus, &s.slots[0], objectPath, rootInterface, rootTable, &s) < 0 ||
      sd_bus_add_object_vtable(s.bus, &s.slots[1], objectPath, playerInterface, playerTable, &s) < 0 ||
      sd_bus_request_name_async(s.bus, nullptr, busName, 0, nameReply, &s) < 0) {
    ofLogMessage(OF_NOTICE, "the desktop's player controls are off: the session bus refused them");
    lumetraCloseSessionBus(s.bus, s.slots);
    return false;
  }
  s.status = s.playbackStatus();
  return true;
}

void lumetraMpris::update() {
  State& s = *state;
  if (!s.bus) return;
  // When serving fails the bus is closed.
  if (!lumetraServeBus(s.bus)) {
    lumetraCloseSessionBus(s.bus, s.slots);
    return;
  }
  const char* status = s.playbackStatus();
  // Compared by pointer; this also catches changes made by keys, since the owner calls update each
  // frame and every 50 ms while the window rests.
  if (status != s.status) {
    s.status = status;
    s.changed(playerInterface, "PlaybackStatus");
  }
  if (s.quitAsked && quit) quit();
}

void lumetraMpris::trackStarted() {
  State& s = *state;
  s.stopped = false;
  // A new path for each start, so the third track is /org/lumetra/track/3 and a client sees a new
  // track even when a file plays again.
  std::snprintf(s.trackId, sizeof s.trackId, "/org/lumetra/track/%d", ++s.tracksStarted);
  // Six properties are announced in three calls of two names each: the metadata and each flag that
  // depends on the track.
  s.changed(playerInterface, "Metadata", "CanGoNext");
  s.changed(playerInterface, "CanGoPrevious", "CanPlay");
  s.changed(playerInterface, "CanPause", "CanSeek");
}

void lumetraMpris::volumeChanged() { state->changed(playerInterface, "Volume"); }

// Sends Seeked with the position after the move; the owner calls it after every seek, from a key
// or the bus.
void lumetraMpris::seeked() { state->emitSeeked(); }
