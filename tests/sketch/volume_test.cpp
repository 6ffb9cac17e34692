// The visualiser's volume, run as the real program on a private PulseAudio server and judged by
// the level recorded from the server's monitor of what it plays: --volume, Up and Down in steps
// of 5 %, M to mute, and the title saying so.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
                                             std::vector<std::string>{x.environment(), "PULSE_SERVER=" + server.address()},
                                             args);
    window = x.waitForWindow(20s);
    ASSERT_NE(window, 0u);
    x.xdotool("mousemove 500 500");
  }

  // Waits for the title, then records a second of the server's output and gives its RMS level.
  double levelWithTitle(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (x.title(window) != title && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(x.title(window), title);
    std::this_thread::sleep_for(1s);  // what was already on its way through the server
    const std::string raw = recording.path("monitor.raw");
    const std::string command = "PULSE_SERVER='" + server.address() +
                                "' timeout 1.2 parec -d test_null.monitor --raw --format=float32le --channels=2 "
                                "--rate=48000 > '" + raw + "' 2>/dev/null";
    std::system(command.c_str());
    const std::string bytes = recording.read(raw);
    const size_t count = bytes.size() / sizeof(float);
    EXPECT_GT(count, 48000u) << "a second was recorded";
    const float* samples = reinterpret_cast<const float*>(bytes.data());
    double sum = 0;
    for (size_t i = count / 4; i < count; ++i) sum += double(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / static_cast<double>(count - count / 4)) : -1;
  }

  void keys(const std::string& names) { x.xdotool("key --delay 30 " + names); }

  PulseServer server;
  XSession x;
  SoundFiles files, recording;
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
