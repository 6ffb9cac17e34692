// The visualiser listening, run as the real program on a private PulseAudio server: --listen with
// a source's name draws what plays into that source and names it in the window's title.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"
#include "support/strand_pictures.h"
#include "support/x_session.h"

using namespace std::chrono_literals;

// A private server and X session, and the program started on them with `args`.
class Listen : public testing::Test {
 protected:
  void start(const std::vector<std::string>& args) {
    ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
    ASSERT_TRUE(x.ok());
    program = std::make_unique<ChildProcess>(LUMETRA_PROGRAM, files.dir,
                                             std::vector<std::string>{x.environment(), pulse}, args);
  }

  PulseServer server;
  XSession x;
  SoundFiles files;
  const std::string pulse = "PULSE_SERVER=" + server.address();
  std::unique_ptr<ChildProcess> program;
};

TEST_F(Listen, ATonePlayingIntoTheSourceLiftsTheStrandsAndTheTitleNamesIt) {
  ASSERT_NO_FATAL_FAILURE(start({"--listen=test_null.monitor"}));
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
  EXPECT_EQ(program->waitForExit(10s), 0);
  EXPECT_EQ(program->output(), "");
}

TEST_F(Listen, ASourceThatGoesAwayIsNamedInTheTitleAndAWarningLine) {
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  // A second sink of its own, whose monitor can be taken away by unloading it.
  std::string module =
      server.pactl("load-module module-null-sink sink_name=passing sink_properties=device.description=Passing");
  ASSERT_FALSE(module.empty());
  module.pop_back();  // the newline
  ASSERT_NO_FATAL_FAILURE(start({"--listen=passing.monitor"}));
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
  EXPECT_EQ(program->waitForExit(10s), 0);
  EXPECT_EQ(program->output(), "OF_WARNING: sound capture lost: the source passing.monitor went away, going on in silence\n");
}

// With --pulse every tip's glow swells for 150 ms after each kick heard; kicks alone lift only
// the lowest strands, so the whitish pixels of the whole picture swing with the kicks.
TEST_F(Listen, WithPulseTheGlowsSwellOnTheKicksHeard) {
  ASSERT_NO_FATAL_FAILURE(start({"--listen=test_null.monitor", "--pulse", "--seed", "3"}));
  ASSERT_NE(x.waitForWindow(20s), 0u);
  std::this_thread::sleep_for(1s);
  // A kick (a sine falling from 150 to 45 Hz) every half second for 8 s.
  const std::string kick = files.synth("kick.wav", "sine 150:45", 48000, 2, 24000, 0.8, "fade q 0.002 0.5 0.4");
  const std::string kicks = files.path("kicks.wav");
  SoundFiles::run("sox '" + kick + "' '" + kicks + "' repeat 15");
  const auto whitish = [this] {
    const std::vector<uint8_t> rgb = x.grab();
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i + 1] > 60 && rgb[i + 2] > 60;
    return n;
  };
  const size_t quiet = whitish();
  ChildProcess paplay("/usr/bin/paplay", files.dir, {pulse}, {kicks});
  size_t most = 0;
  const auto end = std::chrono::steady_clock::now() + 6s;
  while (std::chrono::steady_clock::now() < end) most = std::max(most, whitish());
  std::printf("whitish pixels: %zu before the kicks, at most %zu with them\n", quiet, most);
  EXPECT_GT(most, quiet * 3 / 2);
  x.xdotool("mousemove 500 500 key Escape");
  EXPECT_EQ(program->waitForExit(10s), 0);
  EXPECT_EQ(program->output(), "");
}
