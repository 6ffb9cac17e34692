// The whole frame end to end: the probe application runs as its own process on a private Xvfb
// display, is driven with real X input (xdotool) and window-manager messages, and its log of
// slot calls and event notifications is read back with its exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/services.h"
#include "support/process.h"
#include "support/x_session.h"

namespace {
using Lines = std::vector<std::string>;

bool isFrameLine(const std::string& line) {
  return line == "slot onUpdate" || line == "slot onDraw" || line == "event updated" ||
         line == "event drawn first" || line == "event drawn second";
}

int count(const Lines& lines, const std::string& line) {
  int n = 0;
  for (const std::string& l : lines) n += l == line;
  return n;
}

// The number in a line "<prefix><number> ms", or -1.
int millisAfter(const Lines& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return std::atoi(l.c_str() + prefix.size());
  return -1;
}

const Lines exitSequence = {"slot onExit engine on 0", "event exiting", "slot destructor"};

class Probe : public testing::Test {
 protected:
  std::unique_ptr<XSession> session;
  std::unique_ptr<ChildProcess> probe;
  std::string folder;
  Window window = 0;

  void SetUp() override {
    session = std::make_unique<XSession>(1000, 1000);
    if (!session->ok()) SERVICE_MISSING("Xvfb did not start");
    char name[] = "/tmp/lumetra-probe-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }

  void TearDown() override {
    probe.reset();
    if (!folder.empty()) {
      std::remove((folder + "/stdout.txt").c_str());
      std::remove((folder + "/go").c_str());
      std::remove(folder.c_str());
    }
  }

  void start(const Lines& args) {
    probe = std::make_unique<ChildProcess>(LUMETRA_PROBE, folder, Lines{session->environment()}, args);
  }

  Lines lines() const {
    Lines result;
    std::istringstream text(probe->output());
    for (std::string line; std::getline(text, line);) result.push_back(line);
    return result;
  }

  // Waits up to ten seconds for the probe to write the line.
  bool waitForLine(const std::string& line) {
    for (int i = 0; i < 1000; ++i) {
      if (count(lines(), line) > 0) return true;
      if (!probe->running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void findWindow() {
    window = session->waitForWindow(std::chrono::seconds(10));
    ASSERT_NE(window, 0u);
  }

  void xdotool(const std::string& arguments) { ASSERT_TRUE(session->xdotool(arguments)) << arguments; }
  std::string onWindow() const { return "--window " + std::to_string(window) + " "; }

  int exitStatus() { return probe->waitForExit(std::chrono::seconds(30)); }

  // Starts the probe, waits for the line, ends it with the pointer on the window and Escape,
  // and returns everything it wrote once it has exited with status 0.
  Lines runUntilEscape(const Lines& args, const std::string& line) {
    start(args);
    EXPECT_TRUE(waitForLine(line)) << line;
    window = session->waitForWindow(std::chrono::seconds(10));
    EXPECT_NE(window, 0u);
    xdotool("mousemove " + onWindow() + "10 10");
    xdotool("key Escape");
    EXPECT_EQ(exitStatus(), 0);
    return lines();
  }

  // Exit status 0, and the exit sequence once, at the very end.
  void expectExitSequenceOnce() {
    EXPECT_EQ(exitStatus(), 0);
    const Lines all = lines();
    ASSERT_GE(all.size(), exitSequence.size());
    EXPECT_EQ(Lines(all.end() - static_cast<long>(exitSequence.size()), all.end()), exitSequence);
    for (const std::string& line : exitSequence) EXPECT_EQ(count(all, line), 1) << line;
  }

  // The lines from the given one on, without the frame slots and events.
  Lines inputAfter(const std::string& from) const {
    const Lines all = lines();
    Lines result;
    bool on = false;
    for (const std::string& l : all) {
      if (on && !isFrameLine(l)) result.push_back(l);
      on = on || l == from;
    }
    return result;
  }
};

TEST_F(Probe, RunsSlotsBeforeEventsMapsInputAndEndsOnEscape) {
  start({"events", "gate"});
  ASSERT_TRUE(waitForLine("waiting"));
  findWindow();
  // Input while no frame has been displayed yet is dropped without trace.
  xdotool("mousemove " + onWindow() + "40 50");
  xdotool("click 1");
  std::ofstream(folder + "/go").close();
  ASSERT_TRUE(waitForLine("ready"));

  const Lines startUp = {
      "opened mode 0 view 300 200",
      "current app null",
      "slot onStart pointer 0 0",
      "current app this",
      "state frames 0 rate 60.0 last 0.0 mode 0 view 300 200",
      "engine on 1",
      "waiting",
      "slot onUpdate",
      "event started",
      "event updated",
      "slot onResize 300 200",
      "event resized 300 200",
      "slot onDraw",
      "event drawn first",
      "event drawn second",
  };
  const Lines all = lines();
  ASSERT_GE(all.size(), startUp.size());
  EXPECT_EQ(Lines(all.begin(), all.begin() + static_cast<long>(startUp.size())), startUp);

  xdotool("mousemove " + onWindow() + "50 60");
  xdotool("mousedown 1");
  xdotool("mousedown 3");
  xdotool("mouseup 3");
  xdotool("mousemove " + onWindow() + "70 80");  // left still held: a drag
  xdotool("mouseup 1");
  xdotool("key a F1 Up Left");
  xdotool("key Escape");
  EXPECT_EQ(exitStatus(), 0);

  Lines expected = {
      "slot onPointerMove 50 60 pointer 50 60",
      "event pointerMoved 50 60 0",
      "slot onPointerDown 50 60 0 pointer 50 60",
      "event pointerDown 50 60 0",
      "slot onPointerDown 50 60 2 pointer 50 60",
      "event pointerDown 50 60 2",
      "slot onPointerUp 50 60 2",
      "slot onPointerUp",
      "event pointerUp 50 60 2",
      // The drag reports the button released last, not the one still held.
      "slot onPointerDrag 70 80 2 pointer 70 80",
      "event pointerDragged 70 80 2",
      "slot onPointerUp 70 80 0",
      "slot onPointerUp",
      "event pointerUp 70 80 0",
  };
  for (int key : {97, 257, 357, 356}) {
    const std::string k = std::to_string(key);
    for (const char* line : {"slot onKeyDown ", "event keyDown ", "slot onKeyUp ", "event keyUp "})
      expected.push_back(line + k);
  }
  expected.push_back("slot onKeyDown 27");
  expected.push_back("event keyDown 27");
  expected.insert(expected.end(), exitSequence.begin(), exitSequence.end());
  EXPECT_EQ(inputAfter("ready"), expected);
  for (const std::string& line : lines())
    EXPECT_EQ(line.find("40 50"), std::string::npos) << "input before the first frame: " << line;
}

TEST_F(Probe, ClosingTheWindowExitsThroughTheSameSequenceOnce) {
  start({"events"});
  ASSERT_TRUE(waitForLine("ready"));
  findWindow();
  session->requestClose(window);  // WM_DELETE_WINDOW, as a window manager's close control sends
  expectExitSequenceOnce();
}

TEST_F(Probe, DestroyingTheWindowFromOutsideExitsThroughTheSameSequenceOnce) {
  start({"events"});
  ASSERT_TRUE(waitForLine("ready"));
  findWindow();
  xdotool("windowclose " + std::to_string(window));  // another client destroys the window
  expectExitSequenceOnce();
}

TEST_F(Probe, RunsWithoutAnApplication) {
  const Lines all = runUntilEscape({"null"}, "event drawn second");
  EXPECT_EQ(count(all, "current app null"), 1);
  EXPECT_EQ(count(all, "event started"), 1);
  EXPECT_EQ(count(all, "event pointerMoved 10 10 0"), 1);
  EXPECT_EQ(count(all, "event keyDown 27"), 1);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), "event exiting");
  for (const std::string& line : all) EXPECT_NE(line.rfind("slot", 0), 0u) << line;
}

TEST_F(Probe, LimitsTheFrameRateAndLiftsTheLimit) {
  start({"limit"});
  EXPECT_EQ(exitStatus(), 0);
  const Lines all = lines();
  EXPECT_EQ(count(all, "state frames 0 rate 60.0 last 0.0 mode 0 view 300 200"), 1);
  EXPECT_EQ(count(all, "limit 30 rate 30.0"), 1);
  // A budget of 33 ms from one idle step to the next: 20 frames take at least 660 ms, less
  // the millisecond by which the first reading may trail its frame start.
  const int limited = millisAfter(all, "limited 20 frames ");
  EXPECT_GE(limited, 20 * 33 - 1);
  // Without the limit no frame waits for a budget.
  const int unlimited = millisAfter(all, "unlimited 20 frames ");
  EXPECT_GE(unlimited, 0);
  EXPECT_LT(unlimited, 20 * 33);
  ASSERT_GE(all.size(), exitSequence.size());
  EXPECT_EQ(Lines(all.end() - static_cast<long>(exitSequence.size()), all.end()), exitSequence);
}

TEST_F(Probe, ASecondWindowObjectLeavesTheRunningOneDrawing) {
  const Lines all = runUntilEscape({"second"}, "ready");
  EXPECT_EQ(count(all, "after a second window view 300 200"), 1);
  EXPECT_GE(count(all, "slot onDraw"), 1);
  EXPECT_EQ(count(all, "slot onKeyDown 27"), 1);
}

TEST_F(Probe, GameModeReportsAFormatTheScreenCannotTakeAndRunsAnyway) {
  const Lines all = runUntilEscape({"game", "640x480"}, "ready");
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0], "OF_ERROR: game mode error: selected format (640x480:32@60) not available ");
  EXPECT_EQ(all[1], "");
  EXPECT_EQ(all[2], "opened mode 2 view 1000 1000");
  EXPECT_EQ(count(all, "mode after switching 2"), 1);
  // Game mode keeps OpenGL's own defaults (black, no blending), and the primitives draw in it.
  EXPECT_EQ(count(all, "game blending 0 backdrop 0.000 0.000 0.000 0.000"), 1);
  EXPECT_EQ(count(all, "game pixels rect 255 corner 0"), 1);
  EXPECT_EQ(count(all, "event keyDown 27"), 1);
}
}  // namespace
