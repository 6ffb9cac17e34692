// Live coding with lumetra --shader on a private X display: a saved change shows in the window;
// a version that does not compile leaves the last one drawing, with its problem across the top
// of the picture and on standard output, until a version compiles again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/sound_files.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;

class ShaderLive : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x.ok()) << "Xvfb did not start"; }

  // Saves the shader file with a later time than it had, whatever the clock's step.
  void save(const std::string& text) {
    const std::string path = files.path("live.glsl");
    const bool existed = std::filesystem::exists(path);
    const auto before = existed ? std::filesystem::last_write_time(path) : std::filesystem::file_time_type{};
    files.bytes("live.glsl", text);
    if (existed) std::filesystem::last_write_time(path, before + std::chrono::seconds(1));
  }

  // The window's pixel at (px, py).
  std::vector<int> pixel(int px, int py) {
    const std::vector<uint8_t> p = x.grab(origin.first + px, origin.second + py, 1, 1);
    return {p[0], p[1], p[2]};
  }

  // Waits up to 10 s for `seen` to hold.
  bool waitFor(const std::function<bool()>& seen) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (seen()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return seen();
  }

  XSession x{600, 400};
  SoundFiles files;
  std::pair<int, int> origin;
};

std::string colourShader(const char* rgb) {
  return std::string("void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n  fragColor = vec4(") + rgb +
         ", 1.0);\n}\n";
}

TEST_F(ShaderLive, ASavedChangeShowsAndABrokenOneIsShownUntilFixed) {
  const std::string music = files.sine("tone.wav", 440, 48000, 2, 48000);
  save(colourShader("0.0, 1.0, 0.0"));
  ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"},
                       {"--shader", "live.glsl", "--size", "300x200", "--keep-open", "--no-osd", music});
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u) << "no window";
  origin = x.windowOrigin(window);
  const auto is = [this](int px, int py, int r, int g, int b) {
    const std::vector<int> p = pixel(px, py);
    return std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8;
  };
  ASSERT_TRUE(waitFor([&] { return is(150, 150, 0, 255, 0); })) << "green from the start";

  save("void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n  fragColor = vec4(1.0) * oops;\n}\n");
  const std::string line = "OF_ERROR: ofShader: " + files.path("live.glsl") + ":2: `oops' undeclared\n";
  ASSERT_TRUE(waitFor([&] { return program.output().find(line) != std::string::npos; })) << program.output();
  // The band across the top darkens the green; below it the last version still draws.
  EXPECT_TRUE(waitFor([&] { return pixel(290, 3)[1] < 120; })) << "the problem at the top";
  EXPECT_TRUE(is(150, 150, 0, 255, 0));
  const std::string broken = program.output();

  save(colourShader("0.0, 0.0, 1.0"));
  EXPECT_TRUE(waitFor([&] { return is(150, 150, 0, 0, 255) && is(290, 3, 0, 0, 255); }))
      << "blue, and the problem gone";
  EXPECT_EQ(program.output(), broken) << "a version that compiles says nothing";
}
}  // namespace
