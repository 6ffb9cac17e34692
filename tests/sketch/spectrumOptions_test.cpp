// The visualiser's spectrum options, run as the real program: --bands log spreads a low tone over
// the strands of the bands around it, where the plain bands put it in the two lowest.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/sound_files.h"
#include "support/strand_pictures.h"
#include "support/x_session.h"

using namespace std::chrono_literals;

TEST(SpectrumOptions, LogBandsSpreadALowToneOverTheStrandsAroundIt) {
  SoundFiles files;
  files.sine("low.wav", 100, 48000, 2, 48000 * 60, 0.5);
  size_t top[2] = {};
  for (int log = 0; log < 2; ++log) {
    XSession x;
    ASSERT_TRUE(x.ok());
    std::vector<std::string> args = {"--seed", "20261217", "low.wav"};
    if (log) args.insert(args.begin(), {"--bands", "log", "--smooth", "200"});
    ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"}, args);
    ASSERT_NE(x.waitForWindow(20s), 0u);
    // The tone has been heard for a while once the top rows light up; then it holds still.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (glowAtTheTop(x.grab()) < 300 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    top[log] = glowAtTheTop(x.grab());
    x.xdotool("mousemove 500 500 key Escape");
    EXPECT_EQ(program.waitForExit(10s), 0);
    EXPECT_EQ(program.output(), "");
  }
  // Linear: bands 0 and 1 (0 and 187.5 Hz) hold the tone. Log: the several bands around 100 Hz,
  // each about 5 Hz wide.
  EXPECT_GT(top[0], 300u);
  EXPECT_GT(top[1], 2 * top[0]);
}
