// The visualiser's window as a window manager or a dock sees it, read back from the X server: its
// class, its process, an icon of strands and an icon name that follows the title; and its name
// to the sound server, whatever the program's file is called.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"
#include "support/x_session.h"

using namespace std::chrono_literals;

TEST(WindowIdentity, ClassProcessIconAndIconNameAreLumetrasUnderAnyFileName) {
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  files.sine("tone.wav", 440, 48000, 2, 48000 * 30, 0.1);
  // The same program under another file name.
  ASSERT_EQ(symlink(LUMETRA_PROGRAM, files.path("viz").c_str()), 0);
  ChildProcess program(files.path("viz"), files.dir, {x.environment(), "PULSE_SERVER=" + server.address()},
                       {"--volume", "40", "tone.wav"});
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u);
  x.waitForIdentity(window, 20s);
  EXPECT_EQ(x.windowClass(window), (std::pair<std::string, std::string>{"lumetra", "Lumetra"}));
  EXPECT_EQ(x.cardinals(window, "_NET_WM_PID"), std::vector<unsigned long>{static_cast<unsigned long>(program.pid())});

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The title is "volume 40 %" until the track's name is known; wait for the name.
  while (x.iconName(window) != "tone.wav (volume 40 %)" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(x.iconName(window), "tone.wav (volume 40 %)");
  EXPECT_EQ(x.iconName(window), x.title(window));

  // _NET_WM_ICON: width, height, then ARGB pixels: opaque, black around red strands and white tips.
  const std::vector<unsigned long> icon = x.cardinals(window, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 2u);
  ASSERT_EQ(icon.size(), 2 + icon[0] * icon[1]);
  EXPECT_GE(icon[0], 32u);
  size_t black = 0, red = 0, white = 0;
  for (size_t i = 2; i < icon.size(); ++i) {
    const unsigned long p = icon[i] & 0xFFFFFFFFul, r = (p >> 16) & 255, g = (p >> 8) & 255;
    EXPECT_EQ(p >> 24, 255u);
    black += r < 20 && g < 20;
    red += r > 150 && g < 60;
    white += r > 200 && g > 200;
  }
  const size_t pixels = icon.size() - 2;
  EXPECT_GT(black, pixels / 2);
  EXPECT_GT(red, pixels / 50);
  EXPECT_GT(white, 5u);

  const std::string clients = server.pactl("list clients");
  EXPECT_NE(clients.find("application.name = \"lumetra\""), std::string::npos) << clients;
  EXPECT_EQ(clients.find("\"viz\""), std::string::npos) << clients;
  x.xdotool("mousemove 500 500 key Escape");
  EXPECT_EQ(program.waitForExit(10s), 0);
}
