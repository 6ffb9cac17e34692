// Launch to first shown frame: bench_startup ROUNDS NAME=COMMAND[@MUSIC] ...
//
// Each round launches every program in turn (alternating, so drift in the machine's load hits
// all alike) from a fresh working folder whose data/fab.mp3 links to MUSIC, with the preloaded
// first-frame probe (BENCH_FIRST_FRAME_SO), and measures from just before fork to the return of
// the first glutSwapBuffers, and the process's CPU time until then (steadier than the wall time
// on a busy machine). Prints every launch and then one line per program with the median
// and the difference of medians against the first program named.
//
// BENCH_RSS_AFTER=SECONDS: the programs are kept running that long after their first frame and
// their resident memory (VmRSS) is reported, then they are stopped.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {
struct Program {
  std::string name, command, music;
  std::vector<double> millis;
  std::vector<double> cpuMillis;  // CPU time of the process until its first frame
  std::vector<double> rssMegabytes;
};

long long monotonicNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double residentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

// One launch; returns milliseconds to the first frame, or -1.
double launch(Program& p, const std::string& probe, double rssAfter) {
  char pattern[] = "/tmp/lumetra-startup-XXXXXX";
  if (!mkdtemp(pattern)) return -1;
  const std::string dir = pattern, stamp = dir + "/first-frame";
  if (!p.music.empty()) {
    const std::string data = dir + "/data";
    if (mkdir(data.c_str(), 0700) != 0 || symlink(p.music.c_str(), (data + "/fab.mp3").c_str()) != 0) return -1;
  }
  const long long start = monotonicNanos();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("LD_PRELOAD", probe.c_str(), 1);
    setenv("BENCH_FIRST_FRAME_FILE", stamp.c_str(), 1);
    if (rssAfter > 0) setenv("BENCH_FIRST_FRAME_KEEP", "1", 1);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execl("/bin/sh", "sh", "-c", ("exec " + p.command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait for the first frame (at most 60 s), read the time it was shown.
  double millis = -1;
  bool exited = false;
  for (int i = 0; i < 30000 && millis < 0; ++i) {
    exited = waitpid(pid, nullptr, WNOHANG) == pid;  // the stamp is written before the probe exits
    std::ifstream f(stamp);
    long long shown = 0, cpu = 0;
    if (f >> shown >> cpu) {
      millis = (shown - start) / 1e6;
      p.cpuMillis.push_back(cpu / 1e3);
    }
    if (exited) break;
    if (millis < 0) usleep(1000);
  }
  if (!exited && millis >= 0 && rssAfter > 0) {
    usleep(static_cast<useconds_t>(rssAfter * 1e6));
    p.rssMegabytes.push_back(residentMegabytes(pid));
  }
  if (!exited) {
    if (rssAfter > 0 || millis < 0) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return millis;
}
}  // namespace

int main(int argc, char** argv) {
  const char* probe = std::getenv("BENCH_FIRST_FRAME_SO");
  if (argc < 3 || !probe) {
    std::fprintf(stderr, "usage: BENCH_FIRST_FRAME_SO=probe.so %s ROUNDS NAME=COMMAND[@MUSIC] ...\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const char* rss = std::getenv("BENCH_RSS_AFTER");
  const double rssAfter = rss ? std::atof(rss) : 0;
  std::vector<Program> programs;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    Program p;
    const size_t eq = arg.find('=');
    p.name = arg.substr(0, eq);
    arg = arg.substr(eq + 1);
    const size_t at = arg.rfind('@');
    p.command = arg.substr(0, at);
    if (at != std::string::npos) p.music = arg.substr(at + 1);
    programs.push_back(p);
  }
  for (int r = 0; r < rounds; ++r)
    for (Program& p : programs) {
      const double ms = launch(p, probe, rssAfter);
      std::printf("launch %s round=%d first_frame_ms=%.1f cpu_ms=%.1f\n", p.name.c_str(), r + 1, ms,
                  ms >= 0 && !p.cpuMillis.empty() ? p.cpuMillis.back() : -1.0);
      std::fflush(stdout);
      if (ms >= 0) p.millis.push_back(ms);
    }
  const double reference = median(programs[0].millis);
  for (const Program& p : programs) {
    std::printf("startup %s median_first_frame_ms=%.1f minus_%s_ms=%.1f median_cpu_ms=%.1f", p.name.c_str(),
                median(p.millis), programs[0].name.c_str(), median(p.millis) - reference, median(p.cpuMillis));
    if (!p.rssMegabytes.empty()) std::printf(" rss_mb=%.1f", median(p.rssMegabytes));
    std::printf(" launches=%zu\n", p.millis.size());
  }
  return 0;
}
