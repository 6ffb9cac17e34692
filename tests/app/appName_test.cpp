// The application's name, as a sketch of its own ("nightjar", built in the tests) shows it: in
// GLUT's messages, to the PulseAudio server and as its window's class.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;

}  // namespace

TEST(AppName, GlutsMessageNamesTheSketchWhenNoDisplayOpens) {
  SoundFiles folder;
  // Runs twice: once with no arguments, where the built-in name appears, and once with --name
  // Heron, which must replace it in freeglut's message.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--name", "Heron"}}) {
    ChildProcess sketch(LUMETRA_NIGHTJAR, folder.dir, {"DISPLAY=:none"}, args, true);
    // The display :none cannot be opened, so the sketch must exit with a non-zero status after
    // exactly freeglut's one line.
    EXPECT_NE(sketch.waitForExit(20s), 0);
    const std::string name = args.empty() ? "nightjar" : "Heron";
    EXPECT_EQ(sketch.errors(), "freeglut (" + name + "): failed to open display ':none'\n");
  }
}

TEST(AppName, TheSoundServerAndTheWindowShowTheSketchsName) {
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  XSession x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  SoundFiles files;
  const std::string tone = files.sine("tone.wav", 440, 48000, 2, 48000, 0.1);
  const std::string pulse = "PULSE_SERVER=" + server.address();
  ChildProcess sketch(LUMETRA_NIGHTJAR, files.dir, {x.environment(), pulse}, {tone});
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u);
  // Waits for the window's identity properties to be set before the class and pid are read.
  x.waitForIdentity(window, 20s);
  EXPECT_EQ(x.windowClass(window), (std::pair<std::string, std::string>{"nightjar", "Nightjar"}));
  // _NET_WM_PID must hold the child's own pid.
  EXPECT_EQ(x.cardinals(window, "_NET_WM_PID"), std::vector<unsigned long>{static_cast<unsigned long>(sketch.pid())});

  std::string inputs;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Polls the sound server every 100 ms for up to 20 s, because the sketch's stream may register
  // after its window appears.
  while ((inputs = server.pactl("list sink-inputs")).find("nightjar") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_NE(inputs.find("media.name = \"nightjar\""), std::string::npos) << inputs;
  EXPECT_NE(inputs.find("application.name = \"nightjar\""), std::string::npos) << inputs;
  const std::string clients = server.pactl("list clients");
  EXPECT_NE(clients.find("application.name = \"nightjar\""), std::string::npos) << clients;
  // The sketch's name must stand in for the framework's: no client may show lumetra.
  EXPECT_EQ(clients.find("lumetra"), std::string::npos) << clients;
  // Escape, sent with the pointer at 100,100, must end the sketch with status 0.
  x.xdotool("mousemove 100 100 key Escape");
  EXPECT_EQ(sketch.waitForExit(10s), 0);
}
