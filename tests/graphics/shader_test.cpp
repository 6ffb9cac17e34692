// GLSL programs on the display-less EGL context: a program's output read back, uniforms and
// textures, problems named by file and the file's own line (wrapped or not), and reloading.
#include "graphics/shader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/fbo.h"
#include "graphics/primitives.h"
#include "graphics/style.h"
#include "graphics/texture.h"
#include "support/gl_window.h"
#include "support/sound_files.h"
#include "utils/datapath.h"

namespace {
class Shader : public RedOnBlackTest {
 protected:
  void SetUp() override {
    RedOnBlackTest::SetUp();
    if (IsSkipped()) return;
    // Rectangles are drawn filled, so the sampled pixel is covered.
    ofEnableFill();
  }

  // The colour of a rectangle drawn through the shader (or none, when not loaded).
  Rgba drawnThrough(ofShader& shader) {
    // The centre pixel at (10, 10) comes from a fresh black frame, so the colour belongs to this
    // rectangle alone.
    clear();
    shader.begin();
    ofPaintRect(0, 0, 20, 20);
    shader.end();
    return pixel(10, 10);
  }

  // What the code logs, line by line.
  template <typename F>
  std::string logOf(F code) {
    testing::internal::CaptureStdout();
    code();
    return testing::internal::GetCapturedStdout();
  }

  SoundFiles files;
};

void expectColour(const Rgba& got, int r, int g, int b, int tolerance = 1) {
  EXPECT_NEAR(got.r, r, tolerance);
  EXPECT_NEAR(got.g, g, tolerance);
  EXPECT_NEAR(got.b, b, tolerance);
}

// Old-style GLSL with no version line, writing `gl_FragColor`.
const char* green = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
const char* blue = "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";

TEST_F(Shader, WhatIsDrawnGoesThroughTheProgramUntilEnd) {
  ofShader shader;
  EXPECT_FALSE(shader.isLoaded());
  expectColour(drawnThrough(shader), 255, 0, 0);  // not loaded: as without one
  ASSERT_TRUE(shader.loadSource(green));
  EXPECT_TRUE(shader.isLoaded());
  expectColour(drawnThrough(shader), 0, 255, 0);
  ofPaintRect(30, 0, 10, 10);  // after end(): the fixed pipeline again
  expectColour(pixel(35, 5), 255, 0, 0);
}

TEST_F(Shader, UniformsAndTexturesReachTheProgramAndMissingNamesAreSilent) {
  ofShader shader;
  // Version 130 inputs and outputs. The expected colour below is only reached if every uniform and
  // the texture arrive.
  ASSERT_TRUE(shader.loadSource("#version 130\n"
                                "uniform vec3 tint;\nuniform float gain;\nuniform int twice;\n"
                                "uniform sampler2D picture;\nin vec4 vertexColor;\nout vec4 colour;\n"
                                "void main() {\n"
                                "  vec4 t = texture(picture, vec2(0.75, 0.25));\n"  // the top-right texel
                                "  colour = vec4(tint * gain * float(twice) + t.rgb * vertexColor.g, 1.0);\n"
                                "}\n"));
  // The first row uploaded is sampled at t 0.25, so (0.75, 0.25) reads the blue texel (0, 0, 200).
  const std::vector<unsigned char> texels = {0, 0, 0, 255, 0, 0, 200, 255,  // top row: black, blue
                                             9, 9, 9, 255, 9, 9, 9, 255};
  ofTexture picture;
  picture.loadData(texels.data(), 2, 2);
  const std::string log = logOf([&] {
    shader.setUniform3f("tint", 0.2f, 0.4f, 0.0f);
    shader.setUniform1f("gain", 0.5f);
    shader.setUniform1i("twice", 2);
    shader.setUniformTexture("picture", picture, 3);
    shader.setUniform1f("nowhere", 1);
    shader.setUniform2f("nowhere", 1, 2);
    shader.setUniform4f("nowhere", 1, 2, 3, 4);
    // None of the "nowhere" uniforms exist in the program. Setting them must neither log nor raise
    // an OpenGL error, as the next two checks confirm.
    shader.setUniformTexture("nowhere", picture, 1);
  });
  EXPECT_EQ(log, "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ofSetDrawColor(255, 255, 255);
  // tint * gain * twice is (0.2, 0.4, 0) * 0.5 * 2 = (0.2, 0.4, 0), giving 51 and 102. The white
  // draw colour makes vertexColor.g 1, so the texel adds its blue of 200.
  expectColour(drawnThrough(shader), 51, 102, 200);
}

TEST_F(Shader, ABufferDrawnThroughAShaderIsTheRightWayUp) {
  ofFbo picture;
  ASSERT_TRUE(picture.allocate(40, 40));
  picture.begin();
  picture.clear(0, 0, 255, 255);
  ofSetDrawColor(255, 0, 0);
  ofPaintRect(0, 0, 40, 10);  // a red top
  picture.end();
  ofShader swap;  // red and green swapped, through the default vertex stage's texCoord
  ASSERT_TRUE(swap.loadSource("#version 130\nuniform sampler2D picture;\nin vec2 texCoord;\nout vec4 c;\n"
                              "void main() { c = texture(picture, texCoord).grba; }\n"));
  swap.setUniformTexture("picture", picture.getTexture(), 0);
  swap.begin();
  picture.draw(100, 100, 40, 40);
  swap.end();
  // (120, 102) lies in the buffer's top 10 rows, which were red and appear green after the swap.
  // (120, 130) lies in the blue part. Tolerance 0 demands exact colours and an upright image.
  expectColour(pixel(120, 102), 0, 255, 0, 0);
  expectColour(pixel(120, 130), 0, 0, 255, 0);
}

struct Problem {
  const char* name;
  const char* text;
  bool wrapped;
  // Any value other than 0 is the line within the file itself, not counting the wrapper's added
  // lines.
  int line;  // of the file, where the mistake is; 0: in the wrapper's text, named without a line
};

// Each broken file must fail to load, report errors that each start with the path and the file's
// own line, and log exactly those errors. A failed shader must then draw like no shader.
TEST_F(Shader, AProblemIsOneLineWithTheFilesOwnLine) {
  const std::vector<Problem> problems = {
      {"plain", "void main() {\n  gl_FragColor = vec4(1.0);\n  nothing = 1.0;\n}\n", false, 3},
      {"versioned", "// a comment\n#version 330\nout vec4 c;\nvoid main() {\n  c = undefinedName;\n}\n", false, 5},
      {"wrapped", "void image(out vec4 c) {\n  c = vec4(1.0) * wrong;\n}\n", true, 2},
      {"wrapped, old version", "#version 120\nvoid image(out vec4 c) {\n\n  c = vec4(1.0) * wrong;\n}\n", true, 4},
      {"what the wrapper calls is missing", "void picture(out vec4 c) {\n  c = vec4(1.0);\n}\n", true, 0},
  };
  for (const Problem& p : problems) {
    SCOPED_TRACE(p.name);
    const std::string path = files.bytes("broken.frag", p.text);
    ofShader shader;
    if (p.wrapped)
      shader.setFragmentWrap([](const std::string&) {
        // The wrapper adds a version line, two uniform lines and a `main` that calls `image`. This
        // shifts the file's lines, which the reported line must still undo.
        return ofShaderWrap{"#version 330 compatibility", "uniform float a;\nuniform float b;\n",
                            "void main() { image(gl_FragColor); }\n"};
      });
    bool loaded = true;
    const std::string log = logOf([&] { loaded = shader.load(path); });
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(shader.isLoaded());
    // The driver may report a mistake and what follows from it: a line each, at the same place.
    ASSERT_FALSE(shader.getErrors().empty());
    std::string expected;
    for (const std::string& e : shader.getErrors()) {
      // With a line of 0 the prefix is just the path and ": ".
      EXPECT_EQ(e.rfind(path + (p.line ? ":" + std::to_string(p.line) : "") + ": ", 0), 0u) << e;
      EXPECT_EQ(e.find('\n'), std::string::npos);
      expected += "OF_ERROR: ofShader: " + e + "\n";
    }
    // The log must hold one line per error, in the same order as `getErrors`.
    EXPECT_EQ(log, expected);
    expectColour(drawnThrough(shader), 255, 0, 0);
  }
}

TEST_F(Shader, MissingFilesAndSourceAreNamed) {
  ofSetDataFolder(files.dir + "/");
  files.bytes("bare.frag", green);
  ofShader shader;
  // A bare name is resolved against the data folder set above.
  EXPECT_TRUE(shader.load("bare.frag")) << "looked up in the data folder";
  expectColour(drawnThrough(shader), 0, 255, 0);
  std::string log = logOf([&] { EXPECT_FALSE(shader.load("none.frag")); });
  // A missing file is named with its full data-folder path and the system's reason.
  EXPECT_EQ(log, "OF_ERROR: ofShader: " + files.dir + "/none.frag: No such file or directory\n");
  log = logOf([&] { EXPECT_FALSE(shader.loadSource("void main() {\n  gl_FragColor = 1;\n}\n")); });
  // Text loaded from memory is named "source", followed by its own line number.
  EXPECT_EQ(log.rfind("OF_ERROR: ofShader: source:2: ", 0), 0u) << log;
}

TEST_F(Shader, ReloadingKeepsWhatWorkedUntilTheFileCompilesAgain) {
  const std::string path = files.bytes("live.frag", green);
  ofShader shader;
  ASSERT_TRUE(shader.load(path));
  EXPECT_FALSE(shader.reloadIfChanged()) << "unchanged";
  // Saved again: a later time than the file had, whatever the clock's step.
  const auto save = [&](const char* text) {
    // The time is pushed a second past the previous write, so a change is seen even when the clock
    // is too coarse to tell the two saves apart.
    const auto before = std::filesystem::last_write_time(path);
    files.bytes("live.frag", text);
    std::filesystem::last_write_time(path, before + std::chrono::seconds(1));
  };
  save("void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0) * broken; }\n");
  bool reloaded = true;
  const std::string log = logOf([&] { reloaded = shader.reloadIfChanged(); });
  EXPECT_FALSE(reloaded);
  EXPECT_EQ(log.rfind("OF_ERROR: ofShader: " + path + ":1: ", 0), 0u) << log;
  // A failed reload keeps the earlier program, which still draws green.
  EXPECT_TRUE(shader.isLoaded());
  expectColour(drawnThrough(shader), 0, 255, 0);
  // The same broken save must not be tried or reported again.
  EXPECT_EQ(logOf([&] { EXPECT_FALSE(shader.reloadIfChanged()); }), "") << "tried once per save";

  save(blue);
  EXPECT_TRUE(shader.reloadIfChanged());
  // A successful reload clears the earlier errors.
  EXPECT_TRUE(shader.getErrors().empty());
  expectColour(drawnThrough(shader), 0, 0, 255);
}
}  // namespace
