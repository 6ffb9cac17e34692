// Once the music is over and the window stays open (--keep-open after the last track, the demo
// track without arguments), the still picture costs next to no CPU, as a pause does: the program
// draws only when something happens. Judged by the CPU time the kernel counts for the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/sound_files.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;

// User and system CPU time of the process, in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));  // after the name, which may hold spaces
  std::string field;
  long user = 0, system = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) user = std::stol(field);
    if (k == 15) system = std::stol(field);
  }
  return user + system;
}

// Waits up to timeout for a span of `span` in which the process used at most 2 % of a core.
bool waitForRest(pid_t pid, std::chrono::seconds span, std::chrono::seconds timeout) {
  const long allowed = sysconf(_SC_CLK_TCK) * span.count() / 50;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const long before = cpuTicks(pid);
    std::this_thread::sleep_for(span);
    if (cpuTicks(pid) - before <= allowed) return true;
  }
  return false;
}
}  // namespace

TEST(Rest, OverAndOpenTheWindowRestsAndStillAnswers) {
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"--keep-open after the last track", {"--keep-open", "short.wav"}},
      {"the demo track without arguments", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XSession x;
    ASSERT_TRUE(x.ok());
    SoundFiles files;
    files.sine("short.wav", 440, 44100, 2, 44100 * 2, 0.5);
    SoundFiles::run("mkdir -p '" + files.path("data") + "' && lame --quiet -b 64 '" + files.path("short.wav") +
                    "' '" + files.path("data/fab.mp3") + "'");
    ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"}, c.args);
    const Window window = x.waitForWindow(20s);
    ASSERT_NE(window, 0u);
    // While the track plays the picture moves and frames follow each other.
    EXPECT_TRUE(waitForRest(program.pid(), 2s, 40s)) << "the still window rests";
    EXPECT_TRUE(program.running()) << "and stays open";
    const std::vector<uint8_t> still = x.grab();
    x.xdotool("windowunmap --sync " + std::to_string(window) + " windowmap --sync " + std::to_string(window));
    EXPECT_TRUE(waitForRest(program.pid(), 1s, 10s));
    EXPECT_TRUE(x.grab() == still) << "the same picture after an expose";
    const auto origin = x.windowOrigin(window);
    x.xdotool("mousemove " + std::to_string(origin.first + 500) + " " + std::to_string(origin.second + 500));
    x.xdotool("key Escape");
    EXPECT_EQ(program.waitForExit(10s), 0) << "a key still reaches it";
    EXPECT_EQ(program.output(), "");
  }
}
