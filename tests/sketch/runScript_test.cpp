// scripts/run.sh as a user calls it from a folder of their own: relative paths mean that folder,
// the program's status comes back, and help, version and bad arguments are answered without a
// private display or a screenshot. LUMETRA_RUN_PROGRAM points it at this build of the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/sound_files.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;

ChildProcess runScript(const std::string& folder, const std::string& display, const std::vector<std::string>& args) {
  return ChildProcess("/bin/bash", folder,
                      {"DISPLAY=" + display, "LUMETRA_AUDIO_OUTPUT=null", "LUMETRA_RUN_PROGRAM=" LUMETRA_PROGRAM},
                      [&] {
                        std::vector<std::string> all{LUMETRA_RUN_SCRIPT};
                        all.insert(all.end(), args.begin(), args.end());
                        return all;
                      }(),
                      true);
}
}  // namespace

TEST(RunScript, RelativePathsMeanTheFolderItIsCalledFromAndTheStatusComesBack) {
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  ASSERT_EQ(mkdir(files.path("albums").c_str(), 0755), 0);
  files.sine("albums/song.wav", 440, 44100, 2, 44100);
  const std::string display = x.environment().substr(std::string("DISPLAY=").size());

  ChildProcess played = runScript(files.dir, display, {"albums/song.wav"});
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (x.title(window).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(x.title(window), "song.wav") << "the track in the folder the script was called from";
  EXPECT_EQ(played.waitForExit(30s), 0) << "the program's status, once the track ends";
  EXPECT_EQ(played.errors(), "");

  ChildProcess missing = runScript(files.dir, display, {"albums/other.wav"});
  EXPECT_EQ(missing.waitForExit(20s), 2);
  EXPECT_EQ(missing.errors(), "lumetra: albums/other.wav: no such file or folder\n");
}

TEST(RunScript, WithoutADisplayHelpVersionAndBadArgumentsAreAnsweredAtOnce) {
  SoundFiles files;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // out: how standard output starts
  } cases[] = {
      {{"--help"}, 0, "Usage: lumetra [OPTIONS] [MUSIC ...]\n", ""},
      {{"--version"}, 0, "lumetra " LUMETRA_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "lumetra: --bogus: unknown option\n"},
      {{"nothing.mp3"}, 2, "", "lumetra: nothing.mp3: no such file or folder\n"},
  };
  for (const auto& c : cases) {
    ChildProcess script = runScript(files.dir, "", c.args);
    EXPECT_EQ(script.waitForExit(20s), c.status) << c.args[0];
    EXPECT_EQ(script.output().rfind(c.out, 0), 0u) << script.output();
    EXPECT_EQ(script.output().find("Screenshot"), std::string::npos) << script.output();
    EXPECT_EQ(script.output().find("Xvfb"), std::string::npos) << script.output();
    EXPECT_EQ(script.errors(), c.err) << c.args[0];
  }
}

// Without a display, music shorter than the few seconds before the screenshot still gives one:
// the window stays open at rest after the music, and the path is printed.
TEST(RunScript, WithoutADisplayAShortTrackStillGivesAScreenshot) {
  SoundFiles files;
  files.sine("short.wav", 440, 44100, 2, 44100 * 2);
  const std::string shot = std::string(LUMETRA_RUN_SCRIPT).substr(0, std::string(LUMETRA_RUN_SCRIPT).rfind("/scripts/")) +
                           "/out/lumetra.png";
  std::remove(shot.c_str());
  ChildProcess script = runScript(files.dir, "", {"short.wav"});
  EXPECT_EQ(script.waitForExit(60s), 0) << script.errors();
  EXPECT_EQ(script.output(), "No DISPLAY: running the visualiser under Xvfb for a few seconds instead.\n"
                             "Screenshot: " + shot + "\n");
  struct stat saved {};
  ASSERT_EQ(stat(shot.c_str(), &saved), 0) << "the screenshot is there";
  EXPECT_GT(saved.st_size, 1000);
}
