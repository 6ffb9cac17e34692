#include "catalogue.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "framework.h"
#include "playlist.h"
#include "render.h"

namespace fs = std::filesystem;

// Threads: one. Each video is rendered by a child process forked from this one (a render owns
// its process to the end, and the forked child starts from the same state a single render
// would), so nothing here may start a thread or the sound engine before the last fork. The
// signal handler only stores the signal and passes it on to the child rendering.

namespace {
struct {
  volatile sig_atomic_t stopSignal = 0;
  volatile pid_t child = 0;
} EACH;

void onStopSignal(int signal) {
  EACH.stopSignal = signal;
  if (EACH.child > 0) kill(EACH.child, signal);
}

void setStopHandler(void (*handler)(int)) {
  struct sigaction stop = {};
  stop.sa_handler = handler;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
}

// The video's name at `level` folders up: "<folder> - ... - <base><ending>"; false when the
// track has fewer folders than that.
bool nameAt(const fs::path& track, bool keepEnding, int level, const std::string& ending, std::string& name) {
  name = (keepEnding ? track.filename() : track.stem()).string() + ending;
  fs::path folder = track.parent_path();
  for (int k = 0; k < level; ++k, folder = folder.parent_path()) {
    if (folder.filename().empty()) return false;
    name = folder.filename().string() + " - " + name;
  }
  return true;
}

// The track rendered alone, in this (forked) process, as --render renders it: never returns.
[[noreturn]] void renderTrack(const lumetraOptions& options, const std::string& track, const std::string& temporary,
                              const std::string& final) {
  setStopHandler(SIG_DFL);
  lumetraOptions one = options;
  one.renderEachDir.clear();
  one.music = {track};
  one.renderPath = temporary;
  one.overwrite = true;  // a temporary file left by an interrupted run
  const int status = lumetraRender(one, final);
  std::fflush(nullptr);
  _exit(status);
}

// Waits for the child; its exit status, or 128 + the signal that ended it.
int waitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

std::vector<std::string> lumetraPlayOrder(const lumetraOptions& options) {
  lumetraPlaylist playlist;
  playlist.setTracks(options.music, false);
  if (options.shuffle) {
    // As a run draws: the seed, if any, is set just before the playlist is shuffled.
    if (options.seeded)
      ofSetRandomSeed(static_cast<int>(options.seed));
    else
      ofSeedRandomFromClock();
    playlist.shuffle();
  }
  std::vector<std::string> order;
  for (int i = 0; i < playlist.size(); ++i, playlist.move(1)) order.push_back(playlist.current());
  return order;
}

int lumetraList(const lumetraOptions& options) {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  for (const std::string& track : lumetraPlayOrder(options)) {
    // Below the current folder, relative to it: the form that copying to another machine keeps.
    const fs::path relative = fs::path(track).lexically_relative(here);
    const bool below = !error && !relative.empty() && *relative.begin() != "..";
    std::fputs((below ? relative.string() : track).c_str(), stdout);
    std::fputc(options.listSeparator, stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

std::vector<std::string> lumetraVideoNames(const std::vector<std::string>& tracks, const std::string& ending) {
  const size_t n = tracks.size();
  std::vector<int> level(n, 0);
  std::vector<bool> keepEnding(n, false);
  std::map<std::pair<std::string, std::string>, int> inFolder;  // (folder, stem): tracks
  for (const std::string& track : tracks)
    ++inFolder[{fs::path(track).parent_path().string(), fs::path(track).stem().string()}];
  for (size_t i = 0; i < n; ++i)
    keepEnding[i] = inFolder[{fs::path(tracks[i]).parent_path().string(), fs::path(tracks[i]).stem().string()}] > 1;
  std::vector<std::string> names(n);
  for (bool again = true; again;) {
    again = false;
    std::map<std::string, std::set<std::string>> named;  // name: the tracks given it
    for (size_t i = 0; i < n; ++i) {
      nameAt(tracks[i], keepEnding[i], level[i], ending, names[i]);
      named[names[i]].insert(tracks[i]);
    }
    for (size_t i = 0; i < n; ++i) {
      std::string up;
      if (named[names[i]].size() > 1 && nameAt(tracks[i], keepEnding[i], level[i] + 1, ending, up)) {
        ++level[i];
        again = true;
      }
    }
  }
  return names;
}

int lumetraRenderEach(const lumetraOptions& options) {
  const fs::path folder = options.renderEachDir;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder)) {
    std::fprintf(stderr, "lumetra: %s: cannot make the folder: %s\n", folder.c_str(),
                 (error ? error : std::make_error_code(std::errc::not_a_directory)).message().c_str());
    return 2;
  }
  // A track named twice has one video.
  std::vector<std::string> tracks;
  std::set<std::string> seen;
  for (const std::string& track : lumetraPlayOrder(options))
    if (seen.insert(track).second) tracks.push_back(track);
  const std::string ending = "." + options.container;
  const std::vector<std::string> names = lumetraVideoNames(tracks, ending);

  int there = 0, made = 0, failed = 0;
  std::vector<size_t> todo;
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (!options.overwrite && fs::exists(folder / names[i], error)) {
      std::fprintf(stderr, "lumetra: %s: already there, skipped\n", (folder / names[i]).c_str());
      ++there;
    } else {
      todo.push_back(i);
    }
  }
  setStopHandler(onStopSignal);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (size_t k = 0; k < todo.size() && !EACH.stopSignal; ++k) {
    const size_t i = todo[k];
    const std::string final = (folder / names[i]).string();
    const std::string stem = fs::path(names[i]).stem().string();
    const std::string temporary = (folder / ("." + stem + ".part" + ending)).string();
    const double wallSoFar = std::chrono::duration<double>(Clock::now() - start).count();
    ofProgressSetSeries(static_cast<int>(k) + 1, static_cast<int>(todo.size()), k > 0 ? wallSoFar / k : 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) renderTrack(options, tracks[i], temporary, final);
    EACH.child = child;
    if (EACH.stopSignal && child > 0) kill(child, EACH.stopSignal);  // came before the child was known
    const int status = child < 0 ? 1 : waitFor(child);
    EACH.child = 0;
    // The render removes its temporary file itself unless it was killed outright.
    fs::remove(temporary, error);
    if (EACH.stopSignal) break;
    if (status == 0 && fs::exists(final, error)) {
      ++made;
    } else {
      std::fprintf(stderr, "lumetra: %s: no video made\n", tracks[i].c_str());
      ++failed;
    }
  }
  if (EACH.stopSignal) {
    std::fprintf(stderr, "lumetra: interrupted: %d %s made, %zu not made\n", made, made == 1 ? "video" : "videos",
                 tracks.size() - there - made - failed);
    return 128 + EACH.stopSignal;
  }
  std::fprintf(stderr, "lumetra: %d %s made, %d already there, %d failed\n", made, made == 1 ? "video" : "videos",
               there, failed);
  return failed > 0 ? 1 : 0;
}
