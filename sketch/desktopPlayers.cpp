/*
 * Watches the desktop's MPRIS players on the session bus and keeps the title and artist of the one
 * that started playing most recently. start opens the bus, asks for the two signals (Player
 * property changes and owner changes of org.mpris.MediaPlayer2.* names) and sends an asynchronous
 * ListNames; each listed or newly owned player name gets an asynchronous GetAll. Every callback
 * gets the one State as its data, records into players by the sender's unique name and sets heard.
 * update serves the bus each frame and recomputes the chosen title and artist only after something
 * was heard.
 */
#include "desktopPlayers.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "sessionBus.h"

namespace {
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* namePrefix = "org.mpris.MediaPlayer2.";

// What one player said, by its unique name on the bus.
struct Player {
  bool playing = false;
  // Larger means started later; it takes the next value of State::starts when the player begins
  // playing.
  long playingSince = 0;  // orders the players by when they started playing
  std::string title, artist;
};
}  // namespace

struct lumetraDesktopPlayers::State {
  sd_bus* bus = nullptr;
  sd_bus_slot* slots[3] = {};  // the two signal matches and the list of names
  std::map<std::string, Player> players;
  // Counter handed out as playingSince, so each start of playing gets a number larger than any
  // before.
  long starts = 0;
  bool heard = false;  // a player said something since update() last looked
  std::string title, artist;

  // The destructor body runs before any member is destroyed, so the bus and slots that carry &s
  // are handed to lumetraCloseSessionBus while players still exists.
  ~State() { lumetraCloseSessionBus(bus, slots); }
};

namespace {
using State = lumetraDesktopPlayers::State;

// Enters a variant holding `signature`; false, having skipped it, when it holds something else.
bool enterVariant(sd_bus_message* m, const char* signature) {
  const char* contents = nullptr;
  // A key sent with another type is skipped whole. If a player sends xesam:artist as a plain "s"
  // instead of "as", the artist stays empty.
  if (sd_bus_message_peek_type(m, nullptr, &contents) < 0 || !contents || std::strcmp(contents, signature) != 0) {
    sd_bus_message_skip(m, "v");
    return false;
  }
  return sd_bus_message_enter_container(m, 'v', signature) > 0;
}

// Calls take(key) for each entry of an a{sv} the message is at; take reads or skips the "v".
template <typename Take>
void eachEntry(sd_bus_message* m, Take take) {
  // take must leave the message past the entry's "v", either read or skipped; otherwise exiting
  // the dict entry fails.
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return;
    take(std::string(key));
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
}

void readMetadata(sd_bus_message* m, Player& p) {
  // Metadata always arrives as a whole map, so the fields are cleared first. A new track with no
  // xesam:artist key then shows no artist instead of the previous one.
  p.title.clear();
  p.artist.clear();
  eachEntry(m, [&](const std::string& key) {
    if (key == "xesam:title" && enterVariant(m, "s")) {
      const char* text = nullptr;
      if (sd_bus_message_read(m, "s", &text) >= 0) p.title = text;
      sd_bus_message_exit_container(m);
    } else if (key == "xesam:artist" && enterVariant(m, "as")) {
      char** names = nullptr;
      if (sd_bus_message_read_strv(m, &names) >= 0 && names) {
        for (char** name = names; *name; ++name) {
          if (!p.artist.empty()) p.artist += ", ";
          p.artist += *name;
          // sd_bus_message_read_strv hands over a malloc'd array of malloc'd strings, and each
          // must be freed.
          free(*name);
        }
        free(names);
      }
      sd_bus_message_exit_container(m);
    } else if (key != "xesam:title" && key != "xesam:artist") {
      sd_bus_message_skip(m, "v");
    }
  });
}

// A player's Player properties, all of them (GetAll's reply) or those that changed.
void readProperties(sd_bus_message* m, State& s) {
  // Replies and signals carry the sender's unique name even when a well-known name was asked, so
  // each connection has one entry. The name that ownerChanged erases by is also unique.
  const char* sender = sd_bus_message_get_sender(m);
  if (!sender) return;
  Player& p = s.players[sender];
  eachEntry(m, [&](const std::string& key) {
    if (key == "PlaybackStatus" && enterVariant(m, "s")) {
      const char* status = nullptr;
      if (sd_bus_message_read(m, "s", &status) >= 0) {
        const bool playing = std::strcmp(status, "Playing") == 0;
        // playingSince changes only when a player goes from stopped to playing. If A starts (1)
        // and then B (2), a repeated "Playing" from A keeps it at 1, so B stays the one shown.
        if (playing && !p.playing) p.playingSince = ++s.starts;
        p.playing = playing;
      }
      sd_bus_message_exit_container(m);
    } else if (key == "Metadata" && enterVariant(m, "a{sv}")) {
      readMetadata(m, p);
      sd_bus_message_exit_container(m);
    } else if (key != "PlaybackStatus" && key != "Metadata") {
      sd_bus_message_skip(m, "v");
    }
  });
  // Set even when nothing relevant changed; update compares before reporting.
  s.heard = true;
}

int allProperties(sd_bus_message* reply, void* data, sd_bus_error*) {
  // An error reply is ignored and adds no player, for example when the player quit before
  // answering.
  if (!sd_bus_message_is_method_error(reply, nullptr)) readProperties(reply, *static_cast<State*>(data));
  return 0;
}

void askAll(State& s, const char* name) {
  // No slot is kept, so the call runs on its own until its reply arrives.
  sd_bus_call_method_async(s.bus, nullptr, name, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                           "GetAll", allProperties, &s, "s", playerInterface);
}

int propertiesChanged(sd_bus_message* m, void* data, sd_bus_error*) {
  State& s = *static_cast<State*>(data);
  const char* interface = nullptr;
  // The body is (interface, changed a{sv}, invalidated as), read in that order.
  if (sd_bus_message_read(m, "s", &interface) < 0 || std::strcmp(interface, playerInterface) != 0) return 0;
  readProperties(m, s);
  // Properties said to have changed without their values are asked for.
  char** invalidated = nullptr;
  if (sd_bus_message_read_strv(m, &invalidated) >= 0 && invalidated) {
    if (invalidated[0]) askAll(s, sd_bus_message_get_sender(m));
    for (char** name = invalidated; *name; ++name) free(*name);
    free(invalidated);
  }
  return 0;
}

int ownerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
  State& s = *static_cast<State*>(data);
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0) return 0;
  // The trailing dot excludes the bare namespace name itself, which arg0namespace also matches.
  if (std::strncmp(name, namePrefix, std::strlen(namePrefix)) != 0) return 0;
  // An empty old owner means the name is new, and an empty new owner means it was released. A
  // player quitting gives before ":1.5", after "": its entry goes and update chooses again.
  if (*before && s.players.erase(before)) s.heard = true;
  if (*after) askAll(s, name);
  return 0;
}

int names(sd_bus_message* reply, void* data, sd_bus_error*) {
  State& s = *static_cast<State*>(data);
  char** list = nullptr;
  // ListNames answers "as". It finds the players already running, which no owner-change signal
  // will announce.
  if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read_strv(reply, &list) < 0 || !list) return 0;
  for (char** name = list; *name; ++name) {
    if (std::strncmp(*name, namePrefix, std::strlen(namePrefix)) == 0) askAll(s, *name);
    free(*name);
  }
  free(list);
  return 0;
}
}  // namespace

lumetraDesktopPlayers::lumetraDesktopPlayers() : state(std::make_unique<State>()) {}

lumetraDesktopPlayers::~lumetraDesktopPlayers() = default;

void lumetraDesktopPlayers::start() {
  State& s = *state;
  s.bus = lumetraOpenSessionBus("what the desktop plays is not named");
  if (!s.bus) return;
  const std::string changes = std::string("type='signal',interface='org.freedesktop.DBus.Properties',"
                                          "member='PropertiesChanged',path='/org/mpris/MediaPlayer2',arg0='") +
                              playerInterface + "'";
  // The slots are kept so that closing the bus can drop the matches.
  sd_bus_add_match_async(s.bus, &s.slots[0], changes.c_str(), propertiesChanged, nullptr, &s);
  sd_bus_add_match_async(s.bus, &s.slots[1],
                         "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                         "member='NameOwnerChanged',arg0namespace='org.mpris.MediaPlayer2'",
                         ownerChanged, nullptr, &s);
  sd_bus_call_method_async(s.bus, &s.slots[2], "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ListNames", names, &s, "");
}

bool lumetraDesktopPlayers::update() {
  State& s = *state;
  if (!s.bus) return false;
  // On a bus failure every player is forgotten and heard is set, so this same call reports that
  // nothing plays.
  if (!lumetraServeBus(s.bus)) {
    lumetraCloseSessionBus(s.bus, s.slots);
    s.players.clear();
    s.heard = true;
  }
  if (!s.heard) return false;
  s.heard = false;
  // The playing player with a title and the largest playingSince wins. Ties cannot happen because
  // starts only grows.
  const Player* latest = nullptr;
  for (const auto& entry : s.players)
    if (entry.second.playing && !entry.second.title.empty() &&
        (!latest || entry.second.playingSince > latest->playingSince))
      latest = &entry.second;
  // Binding the temporary to a const reference extends its life to the end of the function.
  const std::string& title = latest ? latest->title : std::string();
  const std::string& artist = latest ? latest->artist : std::string();
  // Signals that change neither title nor artist, a volume change say, report no change.
  if (title == s.title && artist == s.artist) return false;
  s.title = title;
  s.artist = artist;
  return true;
}

const std::string& lumetraDesktopPlayers::title() const { return state->title; }

const std::string& lumetraDesktopPlayers::artist() const { return state->artist; }
