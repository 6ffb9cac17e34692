// The visualiser's volume, run as the real program on a private PulseAudio server and judged by
// the level recorded from the server's monitor of what it plays: --volume, Up and Down in steps
// of 5 %, M to mute, and the title saying so.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;
constexpr double amplitude = 0.5;
const double fullLevel = amplitude / std::sqrt(2.0);  // the sine's RMS at 100 %

class Volume : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  }

  void start(std::vector<std::string> args) {
    args.push_back(files.sine("tone.wav", 440, 48000, 2, 120 * 48000, amplitude));
    program = std::make_unique<ChildProcess>(LUMETRA_PROGRAM, files.dir,
                                             // A larger output buffer than the default, so that a busy
                                             // machine logs no dropout into the log expected empty.
                                             std::vector<std::string>{x.environment(), "PULSE_SERVER=" + server.address(),
                                                                      "LUMETRA_AUDIO_LATENCY=300"},
                                             args);
    window = x.waitForWindow(20s);
    ASSERT_NE(window, 0u);
    x.xdotool("mousemove 500 500");
  }

  // Waits for the title, then records 1.2 s of the server's output and gives the RMS level of
  // the tone heard in its last 0.9 s. The first 0.3 s may still hold what was on its way when
  // the title changed (the program's stream buffers 40 ms). A dropout, where the server played
  // silence because the program was late on a busy machine, is not the level: runs of exact
  // zeros (which a tone never has) are left out, so all of a muted recording is.
  double levelWithTitle(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (x.title(window) != title && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(x.title(window), title);
    const std::vector<float> samples = record(48000 * 12 / 10);
    EXPECT_EQ(samples.size(), 2u * 48000 * 12 / 10) << "1.2 s was recorded";
    const size_t frames = samples.size() / 2;
    const auto silent = [&](size_t f) { return f < frames && samples[2 * f] == 0 && samples[2 * f + 1] == 0; };
    double sum = 0;
    size_t heard = 0;
    for (size_t f = frames / 4; f < frames; ++f) {
      if (silent(f) && (silent(f + 1) || (f > 0 && silent(f - 1)))) continue;
      sum += double(samples[2 * f]) * samples[2 * f] + double(samples[2 * f + 1]) * samples[2 * f + 1];
      heard += 2;
    }
    return heard > 0 ? std::sqrt(sum / static_cast<double>(heard)) : 0;
  }

  // The next `frames` stereo frames the server plays, as they reach its monitor.
  std::vector<float> record(size_t frames) {
    const std::string command = "PULSE_SERVER='" + server.address() +
                                "' timeout 30 parec -d test_null.monitor --raw --format=float32le --channels=2 "
                                "--rate=48000 2>/dev/null";
    std::vector<float> samples(frames * 2);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    samples.resize(std::fread(samples.data(), sizeof(float), samples.size(), pipe));
    pclose(pipe);  // parec ends at its next write
    return samples;
  }

  void keys(const std::string& names) { x.xdotool("key --delay 30 " + names); }

  PulseServer server;
  XSession x;
  SoundFiles files;
  std::unique_ptr<ChildProcess> program;
  Window window = 0;
};
}  // namespace

TEST_F(Volume, KeysStepTheLevelHeardAndMuteIt) {
  start({});
  EXPECT_NEAR(levelWithTitle("tone.wav"), fullLevel, 0.02 * fullLevel);
  keys("Down Down Down");
  EXPECT_NEAR(levelWithTitle("tone.wav (volume 85 %)"), 0.85 * fullLevel, 0.02 * fullLevel);
  keys("m");
  EXPECT_LT(levelWithTitle("tone.wav (muted)"), 0.001);
  keys("m");
  EXPECT_NEAR(levelWithTitle("tone.wav (volume 85 %)"), 0.85 * fullLevel, 0.02 * fullLevel);
  keys("Up Up Up Up Up");  // no louder than 100 %
  EXPECT_NEAR(levelWithTitle("tone.wav"), fullLevel, 0.02 * fullLevel);
  x.xdotool("key Escape");
  EXPECT_EQ(program->waitForExit(10s), 0);
  EXPECT_EQ(program->output(), "");
}

TEST_F(Volume, StartsAtTheVolumeGivenAndGoesDownToSilence) {
  start({"--volume", "10"});
  EXPECT_NEAR(levelWithTitle("tone.wav (volume 10 %)"), 0.1 * fullLevel, 0.02 * fullLevel);
  keys("Down Down Down");  // no quieter than 0 %
  EXPECT_LT(levelWithTitle("tone.wav (volume 0 %)"), 0.001);
  keys("Up");
  EXPECT_NEAR(levelWithTitle("tone.wav (volume 5 %)"), 0.05 * fullLevel, 0.02 * fullLevel);
  x.xdotool("key Escape");
  EXPECT_EQ(program->waitForExit(10s), 0);
}
