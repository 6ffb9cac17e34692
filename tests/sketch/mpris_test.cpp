// The desktop's player controls: the program on a private session bus, driven with playerctl as
// media keys and the desktop's player widget drive it, and judged by what playerctl reads back,
// the window's title and the picture (the stepped track shows which second is heard); the program
// without a session bus; and --listen naming what another player of the desktop plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/pulse_server.h"
#include "support/services.h"
#include "support/session_bus.h"
#include "support/sound_files.h"
#include "support/stepped_track.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;

// Waits up to 20 s for done(), calling between tries (a stand-in player answering the bus).
template <typename Done, typename Between>
bool waitFor(Done done, Between between) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    between();
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

template <typename Done>
bool waitFor(Done done) {
  return waitFor(done, [] {});
}

class Mpris : public testing::Test {
 protected:
  void SetUp() override {
    if (!x.ok()) SERVICE_MISSING("Xvfb did not start");
    if (!bus.ok()) SERVICE_MISSING("dbus-daemon did not start");
  }

  // The program on the display and the bus, with these settings added.
  void start(const std::vector<std::string>& args, std::vector<std::string> environment) {
    environment.push_back(x.environment());
    program = std::make_unique<ChildProcess>(LUMETRA_PROGRAM, files.dir, environment, args, true);
    window = x.waitForWindow(20s);
    ASSERT_NE(window, 0u) << "no window";
  }

  int heard() { return heardSegment(x, window, strands, 1000, 1000); }

  int end() {
    x.xdotool("mousemove 500 990 key Escape");
    return program->waitForExit(10s);
  }

  XSession x;
  SessionBus bus;
  SoundFiles files;
  Strands strands;
  std::unique_ptr<ChildProcess> program;
  Window window = 0;
};
}  // namespace

TEST_F(Mpris, PlayerctlDrivesItAndThePictureAndTitleFollow) {
  const std::string one = steppedTrack(files, "one.wav");
  SoundFiles::run("cp '" + one + "' '" + files.path("two.wav") + "'");
  // Without text over the picture, so that paused it comes to rest.
  ASSERT_NO_FATAL_FAILURE(start({"--seed", std::to_string(steppedSeed), "--no-osd", one, files.path("two.wav")},
                                {bus.environment(), "LUMETRA_AUDIO_OUTPUT=null"}));
  const auto player = [&](const std::string& arguments) { return bus.run("playerctl -p lumetra " + arguments); };
  ASSERT_TRUE(waitFor([&] { return player("status") == "Playing"; })) << "the name is owned";
  EXPECT_EQ(bus.run("playerctl -l"), "lumetra");
  EXPECT_EQ(player("metadata title"), "one.wav");
  EXPECT_EQ(player("metadata xesam:url"), "file://" + one);
  EXPECT_EQ(player("metadata mpris:length"), "40000000");
  EXPECT_EQ(player("loop"), "None");
  EXPECT_EQ(player("shuffle"), "Off");

  player("position 30");
  EXPECT_TRUE(waitFor([&] { return heard() >= 30; })) << "the picture follows the position";
  EXPECT_GE(std::stod(player("position")), 30.0);

  const auto asked = std::chrono::steady_clock::now();
  player("next");
  EXPECT_TRUE(waitFor([&] { return x.title(window) == "two.wav"; }));
  EXPECT_TRUE(waitFor([&] { return heard() >= 0 && heard() < 5; })) << "the next track is heard from its start";
  std::printf("from playerctl next to the new track on screen: %.0f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
  EXPECT_EQ(player("metadata title"), "two.wav");

  player("previous");
  EXPECT_TRUE(waitFor([&] { return x.title(window) == "one.wav"; }));
  EXPECT_EQ(player("metadata title"), "one.wav");

  player("volume 0.4");
  EXPECT_TRUE(waitFor([&] { return x.title(window) == "one.wav (volume 40 %)"; }));
  EXPECT_EQ(player("volume"), "0.400000");

  player("play-pause");
  EXPECT_TRUE(waitFor([&] { return player("status") == "Paused"; }));
  EXPECT_TRUE(waitFor([&] { return heard() == -1; })) << "paused: nothing is heard";
  // Paused and still, the window rests; the bus is still answered.
  std::vector<uint8_t> still = x.grab();
  EXPECT_TRUE(waitFor([&] {
    std::vector<uint8_t> now = x.grab();
    const bool same = now == still;
    still = std::move(now);
    return same;
  }));
  player("play-pause");
  EXPECT_TRUE(waitFor([&] { return player("status") == "Playing"; }));
  EXPECT_TRUE(waitFor([&] { return heard() >= 0; })) << "playing again";

  EXPECT_EQ(end(), 0);
  EXPECT_EQ(program->output(), "");
  EXPECT_EQ(program->errors(), "");
}

TEST_F(Mpris, TagsRaiseOpenUriAndQuit) {
  files.sine("a.wav", 440, 48000, 2, 48000 * 30, 0.3);
  // a.flac carries a red cover; b b.wav has a blue picture beside it.
  SoundFiles::run("cd '" + files.dir + "' && ffmpeg -v error -f lavfi -i color=red:s=16x16 -frames:v 1 red.png && "
                  "ffmpeg -v error -f lavfi -i color=blue:s=16x16 -frames:v 1 cover.png && "
                  "ffmpeg -v error -i a.wav -i red.png -map 0 -map 1 -c:v copy -disposition:v attached_pic "
                  "-metadata:s:v comment='Cover (front)' -metadata title='Ærø' -metadata artist=Band "
                  "-metadata album=Sea a.flac && mkdir run");
  const std::string b = files.sine("b b.wav", 880, 48000, 2, 48000 * 30, 0.3);
  ASSERT_NO_FATAL_FAILURE(start({"--keep-open", "--loop", files.path("a.flac")},
                                {bus.environment(), "LUMETRA_AUDIO_OUTPUT=null", "XDG_RUNTIME_DIR=" + files.path("run")}));
  const auto player = [&](const std::string& arguments) { return bus.run("playerctl -p lumetra " + arguments); };
  ASSERT_TRUE(waitFor([&] { return player("status") == "Playing"; }));
  EXPECT_EQ(player("metadata --format '{{title}}/{{artist}}/{{album}}'"), "Ærø/Band/Sea");
  // The cover in the tags is written out for the desktop, byte for byte.
  const std::string art = player("metadata mpris:artUrl");
  ASSERT_EQ(art.rfind("file://" + files.path("run") + "/", 0), 0u) << art;
  EXPECT_EQ(files.read(art.substr(7)), files.read(files.path("red.png")));
  EXPECT_EQ(player("loop"), "Playlist");
  const std::string method = "dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.lumetra "
                             "/org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.";
  EXPECT_NE(bus.run(method + "Raise"), "") << "answered";
  player("open 'file://" + files.dir + "/b%20b.wav'");
  player("position 29");
  EXPECT_TRUE(waitFor([&] { return x.title(window) == "b b.wav"; })) << "the opened file follows the track";
  EXPECT_EQ(player("metadata xesam:url"), "file://" + files.dir + "/b%20b.wav");
  EXPECT_EQ(player("metadata mpris:artUrl"), "file://" + files.path("cover.png")) << "the picture beside it";
  bus.run(method + "Quit");
  EXPECT_EQ(program->waitForExit(10s), 0);
  EXPECT_TRUE(std::filesystem::is_empty(files.path("run"))) << "the cover written out is gone";
  EXPECT_EQ(program->output(), "");
}

// A bus that answers nothing holds up no frame: the keys still work and the picture still moves,
// while what the program tells the bus waits.
TEST_F(Mpris, AStuckBusDelaysNoFrame) {
  const std::string one = steppedTrack(files, "one.wav");
  ASSERT_NO_FATAL_FAILURE(start({"--seed", std::to_string(steppedSeed), "--no-osd", one},
                                {bus.environment(), "LUMETRA_AUDIO_OUTPUT=null"}));
  ASSERT_TRUE(waitFor([&] { return bus.run("playerctl -p lumetra status") == "Playing"; }));
  bus.hold(true);
  for (int step = 1; step <= 3; ++step) {
    x.xdotool("key Down");  // each volume change is told to the bus
    const std::string title = "one.wav (volume " + std::to_string(100 - 5 * step) + " %)";
    EXPECT_TRUE(waitFor([&] { return x.title(window) == title; }));
  }
  int now = -1;
  ASSERT_TRUE(waitFor([&] { return (now = heard()) >= 0; }));
  EXPECT_TRUE(waitFor([&] { return heard() > now; })) << "the picture moves on";
  bus.hold(false);
  EXPECT_TRUE(waitFor([&] { return bus.run("playerctl -p lumetra volume") == "0.850000"; }));
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(program->output(), "");
}

TEST_F(Mpris, WithoutASessionBusItPlaysAsBefore) {
  const std::string tone = files.sine("tone.wav", 440, 48000, 2, 48000 * 30, 0.3);
  ASSERT_NO_FATAL_FAILURE(start({tone}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + files.path("no-bus"),
                                         "LUMETRA_AUDIO_OUTPUT=null"}));
  EXPECT_TRUE(waitFor([&] { return x.title(window) == "tone.wav"; }));
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(program->output(), "");
  EXPECT_EQ(program->errors(), "");
}

TEST_F(Mpris, ListeningNamesWhatTheDesktopPlays) {
  PulseServer server;
  if (!server.ok()) SERVICE_MISSING("PulseAudio did not start");
  StandInPlayer other(bus);
  ASSERT_TRUE(other.ok());
  ASSERT_NO_FATAL_FAILURE(
      start({"--listen=test_null.monitor"}, {bus.environment(), "PULSE_SERVER=" + server.address()}));
  const auto titled = [&](const std::string& title) {
    return waitFor([&] { return x.utf8Title(window) == title; }, [&] { other.serve(); });
  };
  EXPECT_TRUE(titled("listening to Monitor of Null Output"));
  other.play("First Song", "The Band");
  EXPECT_TRUE(titled("First Song \u2014 The Band")) << "another player's track names what is heard";
  other.play("Second Song", "The Band");
  EXPECT_TRUE(titled("Second Song \u2014 The Band")) << "and follows its track changes";
  other.pause();
  EXPECT_TRUE(titled("listening to Monitor of Null Output")) << "paused, the source is named again";
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(program->output(), "");
}
