// The visualiser drawing with a shader of the user's (lumetra --shader), judged by the rendered
// video decoded by FFmpeg: the Shadertoy inputs frame by frame, the music reaching both kinds of
// shader, the kick on the frame it is heard, and the refusals before anything is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "music/beat_music.h"
#include "support/process.h"
#include "support/sound_files.h"
#include "support/video.h"

namespace {
using namespace std::chrono_literals;

class ShaderScene : public testing::Test {
 protected:
  // Runs lumetra with args in the test's folder, with no display; returns the exit status.
  int lumetra(const std::vector<std::string>& args) {
    child = std::make_unique<ChildProcess>(LUMETRA_PROGRAM, files.dir, std::vector<std::string>{"DISPLAY"}, args, true);
    return child->waitForExit(180s);
  }

  // Renders `music` through the shader text at 30 fps, 160 x 120; the decoded pictures.
  std::vector<std::vector<uint8_t>> render(const std::string& shader, const std::string& music,
                                           const std::string& out = "out.mp4") {
    const std::string file = files.bytes("scene.glsl", shader);
    EXPECT_EQ(lumetra({"--render", files.path(out), "--overwrite", "--fps", "30", "--size", "160x120", "--shader", file, music}), 0)
        << child->errors();
    return video::pictures(files.path(out), 160, 120);
  }

  SoundFiles files;
  std::unique_ptr<ChildProcess> child;
};

// Channel c of the pixel at (x, y), y from the top.
int channel(const std::vector<uint8_t>& picture, int x, int y, int c) { return picture[(y * 160 + x) * 3 + c]; }

TEST_F(ShaderScene, AShadertoyShaderGetsTheFrameExactTimeOverTheWholePictureAndRendersTheSameTwice) {
  const std::string music = files.sine("tone.wav", 440, 48000, 2, 48000);
  const char* shader =
      "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
      "  fragColor = vec4(iTime, float(iFrame) / 100.0, iResolution.x / 1000.0 + iTimeDelta, 0.0);\n"
      "}\n";
  const auto pictures = render(shader, music);
  ASSERT_GE(pictures.size(), 30u);
  for (int k = 0; k < 30; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const std::vector<uint8_t>& p = pictures[k];
    // Frame k is heard time k / 30 s; the colour reaches every corner (no square, no bars).
    for (const auto& [x, y] : {std::pair{80, 60}, {0, 0}, {159, 0}, {0, 119}, {159, 119}}) {
      EXPECT_NEAR(channel(p, x, y, 0), 255.0 * k / 30, 5);
      EXPECT_NEAR(channel(p, x, y, 1), 255.0 * k / 100, 5);
      EXPECT_NEAR(channel(p, x, y, 2), 255.0 * (0.16 + 1.0 / 30), 5);
    }
  }
  const auto again = render(shader, music, "again.mp4");
  EXPECT_EQ(files.read(files.path("again.mp4")), files.read(files.path("out.mp4"))) << "byte for byte";
}

struct Kind {
  const char* name;
  const char* shader;  // red: the tone's level, green: far from it, blue: the wave or 0.5
};

TEST_F(ShaderScene, BothKindsOfShaderHearTheToneAndOnlyItsFrequency) {
  // 1 s of silence, then a 2000 Hz tone: bin 85 of a 2048-point FFT at 48 kHz.
  const std::string music = files.sine("late.wav", 2000, 48000, 2, 48000, 0.5, "pad 48000s");
  const Kind kinds[] = {
      {"Shadertoy", "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                    "  float tone = texture(iChannel0, vec2(85.5 / 512.0, 0.25)).x;\n"
                    "  float far = texture(iChannel0, vec2(300.5 / 512.0, 0.25)).x;\n"
                    "  float wave = texture(iChannel0, vec2(0.5, 0.75)).x;\n"
                    "  fragColor = vec4(tone, far, iChannelResolution[0].x == 512.0 ? wave : 0.0, 1.0);\n"
                    "}\n"},
      {"live coding", "#version 410 core\n"
                      "uniform float fGlobalTime;\nuniform vec2 v2Resolution;\n"
                      "uniform sampler1D texFFT;\nuniform sampler1D texFFTSmoothed;\n"
                      "layout(location = 0) out vec4 out_color;\n"
                      "void main() {\n"
                      "  float tone = texture(texFFTSmoothed, 85.5 / 1024.0).r * 2.0;\n"  // a sine of 0.5
                      "  float far = texture(texFFT, 300.5 / 1024.0).r * 100.0;\n"
                      "  out_color = vec4(tone, far, v2Resolution.x == 160.0 ? 0.5 : 0.0, 1.0);\n"
                      "}\n"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const auto pictures = render(kind.shader, music);
    ASSERT_GE(pictures.size(), 60u);
    for (int k = 0; k < 60; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      if (k <= 29) {
        EXPECT_LT(channel(pictures[k], 80, 60, 0), 10) << "silence";
        EXPECT_NEAR(channel(pictures[k], 80, 60, 2), 128, 4) << "a silent wave is 0.5";
      }
      if (k >= 38) {
        EXPECT_GT(channel(pictures[k], 80, 60, 0), 200) << "the tone";
      }
      EXPECT_LT(channel(pictures[k], 80, 60, 1), 20) << "nothing far from it";
    }
  }
}

TEST_F(ShaderScene, TheKickRisesOnTheFrameItIsHeardAndFallsWithin150Ms) {
  const BeatMusic m = makeBeatMusic(120, 3);
  const std::string music = files.path("beat.wav");
  ASSERT_TRUE(writeBeatWav(music, m.samples));
  const auto pictures = render(
      "void mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(iKick, 0.0, 0.0, 1.0); }\n", music);
  ASSERT_GT(pictures.size(), 80u);
  int kicks = 0;
  for (double kick : m.kicks) {
    // Heard up to k / 30 s in frame k: the first frame after the kick shows it.
    const int k = static_cast<int>(std::floor(kick * 30 + 1e-9)) + 1;
    if (k < 2 || k + 5 >= static_cast<int>(pictures.size())) continue;
    ++kicks;
    SCOPED_TRACE("kick at " + std::to_string(kick));
    EXPECT_LT(channel(pictures[k - 2], 80, 60, 0), 10) << "before";
    EXPECT_GT(channel(pictures[k], 80, 60, 0), 150) << "as it is heard";
    EXPECT_LT(channel(pictures[k + 5], 80, 60, 0), 10) << "167 ms later";
  }
  EXPECT_GE(kicks, 3);
}

TEST_F(ShaderScene, WhatCannotBeDrawnIsRefusedWithOneLineBeforeAnythingIsWritten) {
  const std::string music = files.sine("tone.wav", 440, 48000, 2, 4800);
  files.bytes("broken.glsl", "void mainImage(out vec4 c, in vec2 p) {\n  c = vec4(1.0);\n  c.x = nothing;\n}\n");
  files.bytes("unlinked.glsl", "#version 330\nout vec4 c;\nvoid notMain() { c = vec4(1.0); }\n");
  struct Case {
    std::string shader;
    std::string line;  // all that standard error says
  } cases[] = {
      {"none.glsl", "lumetra: none.glsl: No such file or directory\n"},
      {"/tmp", "lumetra: /tmp: is a folder, not a shader file\n"},
      {"broken.glsl", "lumetra: broken.glsl:3: `nothing' undeclared\n"},
      {"unlinked.glsl", "lumetra: unlinked.glsl: "},
      {"", "lumetra: --shader: the file name is empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shader);
    for (const bool rendered : {false, true}) {
      std::vector<std::string> args = {"--shader", c.shader, music};
      if (rendered) args.insert(args.begin(), {"--render", files.path("out.mp4")});
      ASSERT_EQ(lumetra(args), 2) << child->errors();
      const std::string errors = child->errors();
      EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
      EXPECT_EQ(child->output(), "");
      EXPECT_NE(access(files.path("out.mp4").c_str(), F_OK), 0);
    }
  }
}
}  // namespace
