// Every way out of a running program, repeated to catch races: the escape key, the window
// manager's close and exit() from an application slot, while a sound plays from memory, while one
// streams, and before the first frame. Each run must end within a second with status 0, run the
// exit sequence in order, leave no thread behind and draw no sanitizer report.
//
// The program under test is this test binary itself: started with LUMETRA_EXIT_PROBE set, it
// runs a small application instead of its tests (see ProbeEnvironment below).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework.h"
#include "support/dropouts.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;

// Under a sanitizer the runtime's own work at exit (the leak check above all) comes after the
// program's last exit handler and can take longer than the program's whole exit; there the
// bound applies up to that handler, and the process's end gets a looser one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

double monotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool fileExists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

// ---------------------------------------------------------------------------------------------
// The application run in the child. It writes its report, one line each, to "report.txt" in
// its working folder (standard output is left to the log).

namespace probe {
int reportFd = -1;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  n = std::min<int>(std::max(n, 0), sizeof line - 2);
  line[n++] = '\n';
  if (write(reportFd, line, n) < 0) _exit(3);
}

int threadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// Registered before the window opens, so it runs after the exit hook and the window's teardown.
void lastWord() { say("threads %d at %.6f", threadCount(), monotonicSeconds()); }

struct Listener {
  void exiting(ofEventArgs&) { say("exiting"); }
} listener;

// sound: none, memory or stream. trigger: the slot that calls exit (start, first-update,
// resize, update, draw, key, pointer), "gate" (onStart waits for a file "go" so that input
// arrives before the first frame), or "outside" (escape or close from the test).
class Probe : public ofBaseApp {
 public:
  Probe(std::string sound, std::string trigger) : sound_(std::move(sound)), trigger_(std::move(trigger)) {}
  ~Probe() override { say("destroyed"); }

  void onStart() override {
    // A steady frame rate leaves the X server time for the test's own requests.
    ofLimitFrameRate(100);
    if (sound_ != "none") {
      player_.loadFile("fab.mp3", sound_ == "stream");
      player_.play();
    }
    if (trigger_ == "gate") {
      say("waiting");
      for (int i = 0; i < 2000 && !fileExists("go"); ++i) std::this_thread::sleep_for(5ms);
    }
    if (trigger_ == "start") leave("onStart");
  }
  void onUpdate() override {
    if (trigger_ == "first-update") leave("onUpdate");
    const bool playing = sound_ == "none" || (player_.isPlaying() && player_.getPosition() > 0);
    if (!ready_ && ofGetFramesDrawn() >= 3 && playing) {
      ready_ = true;
      say("ready frames %d", ofGetFramesDrawn());
    }
    spectrum_ = ofSoundGetSpectrum(128)[4];
    if (trigger_ == "update" && ready_) leave("onUpdate");
  }
  void onDraw() override {
    ofSetDrawColor(255, 0, 0);
    ofPaintCircle(500, 500, 20 + spectrum_);
    if (trigger_ == "draw" && ready_) leave("onDraw");
  }
  void onResize(int, int) override {
    if (trigger_ == "resize") leave("onResize");
  }
  void onKeyDown(int key) override {
    say("key %d at %.6f", key, monotonicSeconds());
    if (trigger_ == "key" && key == 'q') leave("onKeyDown");
  }
  void onPointerDown(int, int, int) override {
    if (trigger_ == "pointer") leave("onPointerDown");
  }
  void onExit() override {
    say("onExit engine %d frames %d", soundEngine.initialised ? 1 : 0, ofGetFramesDrawn());
  }

 private:
  void leave(const char* slot) {
    say("leaving %s at %.6f frames %d", slot, monotonicSeconds(), ofGetFramesDrawn());
    std::exit(0);
  }

  std::string sound_, trigger_;
  ofSoundPlayer player_;
  bool ready_ = false;
  float spectrum_ = 0;
};

void run(const std::string& setting) {
  reportFd = open("report.txt", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (reportFd < 0) _exit(2);
  const size_t colon = setting.find(':');
  std::atexit(lastWord);
  appEvents.exiting += Poco::delegate(&listener, &Listener::exiting);
  ofAppGlutWindow window;
  ofOpenWindow(&window, 400, 400, OF_MODE_WINDOWED);  // keeps the GL driver mapped too
  ofLaunchApp(new Probe(setting.substr(0, colon), setting.substr(colon + 1)));
}
}  // namespace probe

// Runs the probe in place of the tests when the process was started as one. Set up by
// RUN_ALL_TESTS, after every static object of the framework exists, as in a real program.
class ProbeEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const char* setting = std::getenv("LUMETRA_EXIT_PROBE");
    if (!setting) return;
    probe::run(setting);
    _exit(4);  // the launch never returns
  }
};
testing::Environment* const probeEnvironment = testing::AddGlobalTestEnvironment(new ProbeEnvironment);

// ---------------------------------------------------------------------------------------------
// The test side.

// One run of the probe as a child process, in its own folder, on the session's display.
class ProbeRun {
 public:
  ProbeRun(const std::string& folder, const std::string& display, const std::string& setting)
      : folder_(folder) {
    std::remove((folder + "/go").c_str());
    std::remove((folder + "/report.txt").c_str());
    const std::string filter =
        std::string("--gtest_filter=") + testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
        "." + testing::UnitTest::GetInstance()->current_test_info()->name();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0) _exit(126);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("LUMETRA_EXIT_PROBE", setting.c_str(), 1);
      execl("/proc/self/exe", "exits_probe", filter.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ProbeRun(const ProbeRun&) = delete;
  ProbeRun& operator=(const ProbeRun&) = delete;
  ~ProbeRun() {
    if (!exited_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string report() const { return readFile(folder_ + "/report.txt"); }
  std::string log() const { return readFile(folder_ + "/stdout.txt"); }
  std::string errors() const { return readFile(folder_ + "/stderr.txt"); }
  bool said(const std::string& text) const { return report().find(text) != std::string::npos; }

  // Waits until the report holds the text; false after the timeout or when the child ended.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (said(text)) return true;
      if (reap()) return said(text);
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Waits up to timeout for the exit; the exit status, or -1 (timeout or signal).
  int waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return exited_ ? status_ : -1;
  }
  // CLOCK_MONOTONIC seconds at which the exit was seen.
  double exitedAt() const { return exitedAt_; }

 private:
  bool reap() {
    if (exited_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exitedAt_ = monotonicSeconds();
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }

  std::string folder_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  double exitedAt_ = 0;
};

enum class Way { escape, close, slot };

struct Case {
  const char* sound;    // none, memory, stream
  const char* trigger;  // see Probe
  Way way;
  bool beforeFirstFrame;
};

// LUMETRA_EXIT_REPETITIONS overrides the count for a quick local look.
int repetitions() {
  const char* v = std::getenv("LUMETRA_EXIT_REPETITIONS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 20;
}

class Exits : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    char pattern[] = "/tmp/lumetra-exits-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // Ten seconds of a tone, longer than any run: the sound is still playing at every exit.
    const std::string command = "mkdir -p " + folder + "/data && cd " + folder +
                                "/data && sox -n -r 44100 -c 2 t.wav synth 10 sine 3000 vol 0.3"
                                " && lame --quiet -b 128 t.wav fab.mp3 && rm t.wav";
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
  }
  void TearDown() override {
    if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
  }

  // Runs the case `repetitions` times; reports and returns the worst time from trigger to exit.
  void runCase(const Case& c) {
    double worst = 0;
    const int count = repetitions();
    for (int i = 0; i < count && !HasFatalFailure(); ++i) {
      const double took = runOnce(c, i);
      worst = std::max(worst, took);
    }
    std::printf("worst exit time over %d runs: %.3f s (to the process's end: %.3f s)\n", count, worst,
                goneWorst);
    RecordProperty("worst_exit_ms", static_cast<int>(worst * 1000));
  }

  double runOnce(const Case& c, int index) {
    SCOPED_TRACE("run " + std::to_string(index));
    ProbeRun run(folder, x.environment().substr(8), std::string(c.sound) + ":" + c.trigger);
    double triggered = 0;
    if (c.way != Way::slot) {
      const Window window = x.waitForWindow(20s);
      EXPECT_NE(window, 0u) << "no window";
      if (c.beforeFirstFrame) {
        EXPECT_TRUE(run.waitFor("waiting", 20s)) << run.report() << run.errors();
      } else {
        EXPECT_TRUE(run.waitFor("ready", 20s)) << run.report() << run.errors();
      }
      triggered = monotonicSeconds();
      if (c.way == Way::escape)
        x.xdotool("mousemove 200 200 key Escape");
      else
        x.requestClose(window);
      if (c.beforeFirstFrame) {
        // The input is queued while onStart still runs; the loop meets it first thing. The
        // exit's time counts from the opening of the gate.
        std::this_thread::sleep_for(50ms);
        triggered = monotonicSeconds();
        std::ofstream(folder + "/go") << "go";
      }
    } else if (!c.beforeFirstFrame && (std::string(c.trigger) == "key" || std::string(c.trigger) == "pointer")) {
      EXPECT_NE(x.waitForWindow(20s), 0u) << "no window";
      EXPECT_TRUE(run.waitFor("ready", 20s)) << run.report() << run.errors();
      triggered = monotonicSeconds();
      x.xdotool(std::string(c.trigger) == "key" ? "mousemove 200 200 key q"
                                               : "mousemove 200 200 click 1");
    }
    const int status = run.waitForExit(20s);
    const std::string report = run.report();
    EXPECT_EQ(status, 0) << report << run.errors();

    // From the trigger (or the slot's call of exit) to the program's last exit handler and to
    // the process being gone.
    // The escape key counts from its arrival in the program, an exit from a slot from that
    // slot's call of exit, a close from the request (or the opening of the gate).
    double from = triggered;
    for (const char* mark : {"leaving ", "key 27 at "}) {
      const size_t found = report.find(mark);
      if (found == std::string::npos) continue;
      const size_t at = report.find(" at ", found);
      if (at != std::string::npos) from = std::atof(report.c_str() + at + 4);
    }
    EXPECT_GT(from, 0) << report;
    double ended = run.exitedAt();
    const size_t last = report.find("threads ");
    if (last != std::string::npos && report.find(" at ", last) != std::string::npos)
      ended = std::atof(report.c_str() + report.find(" at ", last) + 4);
    const double took = sanitized ? ended - from : run.exitedAt() - from;
    EXPECT_LT(took, 1.0) << report;
    EXPECT_LT(run.exitedAt() - from, sanitized ? 10.0 : 1.0) << report;
    goneWorst = std::max(goneWorst, run.exitedAt() - from);

    // The exit sequence: the engine closed before onExit, then the listeners, then the
    // application's destruction, and no thread left once the process is about to end.
    const size_t onExit = report.find("onExit engine 0 ");
    const size_t exiting = report.find("exiting\n");
    const size_t destroyed = report.find("destroyed\n");
    EXPECT_NE(onExit, std::string::npos) << report;
    EXPECT_NE(exiting, std::string::npos) << report;
    EXPECT_NE(destroyed, std::string::npos) << report;
    EXPECT_LT(onExit, exiting) << report;
    EXPECT_LT(exiting, destroyed) << report;
    EXPECT_NE(report.find("destroyed\nthreads 1 at "), std::string::npos) << report;
    if (c.beforeFirstFrame) {
      EXPECT_NE(report.find("frames 0"), std::string::npos) << report;
    } else {
      EXPECT_NE(report.find("ready"), std::string::npos) << report;
    }

    const std::string errors = run.errors();
    for (const char* alarm : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error",
                              "WARNING: ThreadSanitizer"})
      EXPECT_EQ(errors.find(alarm), std::string::npos) << errors;
    EXPECT_EQ(withoutDropouts(run.log()).find("OF_"), std::string::npos) << run.log();
    return took;
  }

  XSession x{400, 400};
  std::string folder;
  double goneWorst = 0;
};
}  // namespace

TEST_F(Exits, EscapeDuringPlayback) { runCase({"memory", "outside", Way::escape, false}); }
TEST_F(Exits, EscapeWhileStreaming) { runCase({"stream", "outside", Way::escape, false}); }
TEST_F(Exits, EscapeBeforeTheFirstFrame) { runCase({"memory", "gate", Way::escape, true}); }

TEST_F(Exits, CloseDuringPlayback) { runCase({"memory", "outside", Way::close, false}); }
TEST_F(Exits, CloseWhileStreaming) { runCase({"stream", "outside", Way::close, false}); }
TEST_F(Exits, CloseBeforeTheFirstFrame) { runCase({"stream", "gate", Way::close, true}); }

TEST_F(Exits, ExitFromOnStart) { runCase({"stream", "start", Way::slot, true}); }
TEST_F(Exits, ExitFromTheFirstOnUpdate) { runCase({"memory", "first-update", Way::slot, true}); }
TEST_F(Exits, ExitFromOnResize) { runCase({"stream", "resize", Way::slot, true}); }
TEST_F(Exits, ExitFromOnUpdateDuringPlayback) { runCase({"memory", "update", Way::slot, false}); }
TEST_F(Exits, ExitFromOnDrawWhileStreaming) { runCase({"stream", "draw", Way::slot, false}); }
TEST_F(Exits, ExitFromOnKeyDownDuringPlayback) { runCase({"memory", "key", Way::slot, false}); }
TEST_F(Exits, ExitFromOnPointerDownWhileStreaming) { runCase({"stream", "pointer", Way::slot, false}); }
