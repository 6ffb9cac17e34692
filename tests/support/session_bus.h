#pragma once
// A private session bus (dbus-daemon) for end-to-end tests of the desktop's player controls,
// commands (playerctl, dbus-send) run on it, and a stand-in for another player of the desktop (MPRIS on sd-bus) whose
// state the test sets. Nothing here has a thread: the stand-in answers the bus when serve() is
// called, which the test's waits do.
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

class SessionBus {
 public:
  SessionBus() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeFds[0]);
      freopen("/dev/null", "w", stderr);  // it warns that it may not raise its file limit
      const std::string fd = "--print-address=" + std::to_string(pipeFds[1]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", fd.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeFds[1]);
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(pipeFds[0]);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  ~SessionBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool ok() const { return !address_.empty(); }
  // Stops the bus (SIGSTOP) or lets it go on (SIGCONT): a bus that answers nothing.
  void hold(bool held) const { kill(pid_, held ? SIGSTOP : SIGCONT); }
  const std::string& address() const { return address_; }
  // "DBUS_SESSION_BUS_ADDRESS=...", for a child's environment.
  std::string environment() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

  // The output of a shell command run on this bus, without its last newline; errors left out.
  std::string run(const std::string& command) const {
    const std::string line = "DBUS_SESSION_BUS_ADDRESS='" + address_ + "' " + command + " 2>/dev/null";
    std::string text;
    if (FILE* out = popen(line.c_str(), "r")) {
      char buffer[256];
      size_t n = 0;
      while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
      pclose(out);
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Another player on the bus, org.mpris.MediaPlayer2.standin: its playback status, title and
// artist, told to the bus as a player tells them.
class StandInPlayer {
 public:
  explicit StandInPlayer(const SessionBus& session) {
    if (sd_bus_new(&bus_) < 0) return;
    sd_bus_set_address(bus_, session.address().c_str());
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0 ||
        sd_bus_add_object_vtable(bus_, nullptr, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", table,
                                 this) < 0 ||
        sd_bus_request_name(bus_, "org.mpris.MediaPlayer2.standin", 0) < 0)
      bus_ = sd_bus_flush_close_unref(bus_);
  }
  StandInPlayer(const StandInPlayer&) = delete;
  StandInPlayer& operator=(const StandInPlayer&) = delete;
  ~StandInPlayer() { sd_bus_flush_close_unref(bus_); }

  bool ok() const { return bus_ != nullptr; }

  // Plays this track: status and metadata change together.
  void play(const std::string& title, const std::string& artist) {
    status_ = "Playing";
    title_ = title;
    artist_ = artist;
    sd_bus_emit_properties_changed(bus_, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                                   "PlaybackStatus", "Metadata", nullptr);
    serve();
  }
  void pause() {
    status_ = "Paused";
    sd_bus_emit_properties_changed(bus_, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                                   "PlaybackStatus", nullptr);
    serve();
  }
  // Answers what the bus asks, without waiting.
  void serve() {
    while (bus_ && sd_bus_process(bus_, nullptr) > 0) {
    }
    if (bus_) sd_bus_flush(bus_);
  }

 private:
  static int property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* data,
                      sd_bus_error*) {
    const StandInPlayer& p = *static_cast<StandInPlayer*>(data);
    if (std::strcmp(name, "PlaybackStatus") == 0) return sd_bus_message_append(reply, "s", p.status_.c_str());
    if (p.title_.empty()) return sd_bus_message_append(reply, "a{sv}", 0);
    return sd_bus_message_append(reply, "a{sv}", 3, "mpris:trackid", "o", "/org/standin/track", "xesam:title", "s",
                                 p.title_.c_str(), "xesam:artist", "as", 1, p.artist_.c_str());
  }
  static constexpr sd_bus_vtable table[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("PlaybackStatus", "s", property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
      SD_BUS_PROPERTY("Metadata", "a{sv}", property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
      SD_BUS_VTABLE_END};

  sd_bus* bus_ = nullptr;
  std::string status_ = "Stopped", title_, artist_;
};
