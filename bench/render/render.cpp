// One stage of the render benchmark per run (run.sh runs them in turn and compares):
//
//   bench_render render FOLDER OUT SECONDS   the visualiser rendered to OUT (data/fab.mp3 in FOLDER)
//   bench_render draw FOLDER OUT SECONDS     the same frames drawn and read back, nothing encoded
//   bench_render encode VIDEO OUT SECONDS    SECONDS of pictures and sound encoded to OUT, cycling
//                                            through the first two seconds of VIDEO's pictures,
//                                            decoded into memory beforehand
//
// Each prints "seconds=S wall=W speed=X cpu=C" on standard output: S seconds of video in W
// seconds of wall time (speed = S / W) and C seconds of CPU over all threads; the CPU figure
// holds on a shared machine where the wall time does not. BENCH_ENCODER_THREADS=N limits the
// video codec to N threads (default: its own choice).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <Poco/Delegate.h>

#include "lumetra.h"

namespace {
constexpr int FPS = 60;
constexpr int SIZE = 1000;
int encoderThreads() {
  const char* n = std::getenv("BENCH_ENCODER_THREADS");
  return n && *n ? std::atoi(n) : 0;
}
double started = 0;
double cpuBefore = 0;

double cpuNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void report(double seconds) {
  const double wall = now() - started;
  const double cpu = cpuNow() - cpuBefore;
  std::printf("seconds=%.3f wall=%.3f speed=%.3f cpu=%.3f\n", seconds, wall, seconds / wall, cpu);
  std::fflush(stdout);
}

std::string read(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[1 << 16];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pipe) pclose(pipe);
  return out;
}

int encodeOnly(const std::string& video, const std::string& out, double seconds) {
  const size_t pictureBytes = static_cast<size_t>(SIZE) * SIZE * 4;
  // Bottom row first, as the render reads pictures back from OpenGL.
  const std::string pictures = read("ffmpeg -v error -i '" + video + "' -t 2 -vf vflip -f rawvideo -pix_fmt bgra -");
  const std::string sound = read("ffmpeg -v error -i '" + video + "' -vn -f f32le -ac 2 -ar 48000 -");
  const size_t count = pictures.size() / pictureBytes;
  if (count == 0 || sound.empty()) return std::fprintf(stderr, "bench_render: cannot decode %s\n", video.c_str()), 1;
  ofVideoSettings settings;
  settings.path = out;
  settings.threads = encoderThreads();
  std::string error;
  started = now();
  cpuBefore = cpuNow();
  ofVideoEncoder* encoder = ofVideoOpen(settings, &error);
  if (!encoder) return std::fprintf(stderr, "bench_render: %s\n", error.c_str()), 1;
  const long frames = static_cast<long>(seconds * FPS);
  const size_t soundFrames = sound.size() / 8;
  const float* samples = reinterpret_cast<const float*>(sound.data());
  for (long k = 0; k < frames; ++k) {
    if (!ofVideoQueuePixels(encoder, reinterpret_cast<const uint8_t*>(pictures.data()) + (k % count) * pictureBytes))
      break;
    const size_t from = static_cast<size_t>(k) * 48000 / FPS, to = static_cast<size_t>(k + 1) * 48000 / FPS;
    if (to <= soundFrames) ofVideoQueueSound(encoder, samples + from * 2, static_cast<int>(to - from));
  }
  error = ofVideoClose(encoder);
  if (!error.empty()) return std::fprintf(stderr, "bench_render: %s\n", error.c_str()), 1;
  report(static_cast<double>(frames) / FPS);
  return 0;
}

long framesSeen = 0;
void reportAtExit() { report(static_cast<double>(framesSeen) / FPS); }
struct Counter {
  void drawn(const void*, ofEventArgs&) { ++framesSeen; }
} counter;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return std::fprintf(stderr, "usage: bench_render render|draw|encode FOLDER|VIDEO OUT SECONDS\n"), 2;
  const std::string stage = argv[1];
  const double seconds = std::atof(argv[4]);
  if (stage == "encode") return encodeOnly(argv[2], argv[3], seconds);
  if (chdir(argv[2]) != 0) return std::fprintf(stderr, "bench_render: no folder %s\n", argv[2]), 1;
  ofRenderSettings settings;
  settings.video.path = argv[3];
  settings.durationSeconds = seconds;
  settings.expectedSeconds = seconds;
  settings.overwrite = true;
  settings.video.threads = encoderThreads();
  settings.encode = stage == "render";
  ofAppRenderWindow window(settings);
  ofOpenWindow(&window, SIZE, SIZE, OF_MODE_WINDOWED);
  appEvents.drawn += Poco::delegate(&counter, &Counter::drawn);
  started = now();
  cpuBefore = cpuNow();
  std::atexit(reportAtExit);
  ofLaunchApp(new lumetra());
  return 0;
}
