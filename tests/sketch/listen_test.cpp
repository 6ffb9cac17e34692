// The visualiser listening, run as the real program on a private PulseAudio server: --listen with
// a source's name draws what plays into that source and names it in the window's title.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"
#include "support/strand_pictures.h"
#include "support/x_session.h"

using namespace std::chrono_literals;

TEST(Listen, ATonePlayingIntoTheSourceLiftsTheStrandsAndTheTitleNamesIt) {
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  const std::string pulse = "PULSE_SERVER=" + server.address();
  ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), pulse}, {"--listen=test_null.monitor"});
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u);
  auto until = [](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  };
  until([&] { return !x.title(window).empty(); });
  EXPECT_EQ(x.title(window), "listening to Monitor of Null Output");
  std::this_thread::sleep_for(1s);
  EXPECT_LT(glowAtTheTop(x.grab()), 100u) << "nothing plays into the sink yet";

  // 1500 Hz at half amplitude: bin 8 of the plain 128 bands reads 3.5, which lifts its strand
  // to the top.
  const std::string tone = files.sine("tone.wav", 1500, 48000, 2, 60 * 48000, 0.5);
  ChildProcess paplay("/usr/bin/paplay", files.dir, {pulse}, {tone});
  until([&] { return glowAtTheTop(x.grab()) >= 300; });
  EXPECT_GE(glowAtTheTop(x.grab()), 300u) << "the tone lifts its strand";

  x.xdotool("mousemove 500 500 key Escape");
  EXPECT_EQ(program.waitForExit(10s), 0);
  EXPECT_EQ(program.output(), "");
}

TEST(Listen, ASourceThatGoesAwayIsNamedInTheTitleAndAWarningLine) {
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  // A second sink of its own, whose monitor can be taken away by unloading it.
  std::string module =
      server.pactl("load-module module-null-sink sink_name=passing sink_properties=device.description=Passing");
  ASSERT_FALSE(module.empty());
  module.pop_back();  // the newline
  ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "PULSE_SERVER=" + server.address()},
                       {"--listen=passing.monitor"});
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u);
  const auto titleBecomes = [&](const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (x.title(window) != title && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    return x.title(window);
  };
  EXPECT_EQ(titleBecomes("listening to Monitor of Passing"), "listening to Monitor of Passing");
  server.pactl("unload-module " + module);
  EXPECT_EQ(titleBecomes("Monitor of Passing went away: nothing to listen to"),
            "Monitor of Passing went away: nothing to listen to");
  x.xdotool("mousemove 500 500 key Escape");
  EXPECT_EQ(program.waitForExit(10s), 0);
  EXPECT_EQ(program.output(), "OF_WARNING: sound capture lost: the source passing.monitor went away, going on in silence\n");
}
