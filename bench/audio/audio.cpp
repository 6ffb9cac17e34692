// The sound engine measured on music it makes first (pink noise encoded by lame, VBR -V 2,
// 44100 Hz stereo, in a temporary folder):
//
//   BM_DecodeMp3        decoding a 5-minute MP3 through libmpg123 into float frames;
//                       audio_s_per_s = seconds of audio decoded per second.
//   BM_LoadedMemory     loading the 5-minute MP3 as a memory sound (16-bit PCM), once, in a fresh
//                       process: MB_per_min = growth of the resident set once decoded, per minute;
//                       vs_pcm16 = that growth over the sound's 16-bit PCM size; create_ms = time
//                       until creation returned (the rest decodes in the background).
//   BM_SeekAhead        loading the 5-minute MP3 as a memory sound on the clocked null output and
//                       playing it from 90 % at once: ms_to_sound = time until its position moves
//                       on from there (the decoder goes there first). A decoder in file order
//                       would need 0.9 x BM_DecodeMp3's time to get there.
//   BM_Mix/N/R          the mixer making one second of output (48000 frames) with N channels of
//                       that music playing at R Hz (44100: resampled to 48000 Hz; 48000: copied
//                       as it is); CPU time per iteration = CPU per second of output. When
//                       resampled, each iteration is followed (untimed) by the reference:
//                       libsamplerate alone (SRC_SINC_FASTEST, the engine's converter before libsoxr) making
//                       the same second for N channels in the mixer's blocks of 1024;
//                       vs_libsamplerate = mixer CPU / reference CPU, both on this thread.
//   BM_Spectrum/N       one ofSoundGetSpectrum(N) while music is heard.
//   BM_SpectrumLog/S    one ofSoundGetSpectrum(options) with 128 log bands in decibels while music
//                       is heard. S = 0: unsmoothed, read again at the same heard frame. S = 1: with
//                       a 300 ms release, read after every 800 frames heard (60 reads a second), so
//                       the time includes stepping the smoothing through those frames. mallocs =
//                       heap allocations per call (after the first call, which builds the bands).
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/engine/decoder.h"
#include "sound/engine/engine.h"
#include "sound/player.h"
#include "sound/spectrum.h"
#include "sound/spectrumOptions.h"

// Every heap allocation passes here; those of the benchmark's own thread are counted.
extern "C" void* __libc_malloc(size_t size);
namespace {
thread_local long threadMallocs = 0;
}
extern "C" void* malloc(size_t size) {
  ++threadMallocs;
  return __libc_malloc(size);
}

namespace {
struct Music {
  std::string dir, fiveMinutes, oneMinute;
  Music() {
    char pattern[] = "/tmp/lumetra-bench-XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "/tmp";
    fiveMinutes = make("five", 300);
    oneMinute = make("one", 60);
  }
  ~Music() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string make(const std::string& name, int seconds) {
    const std::string wav = dir + "/" + name + ".wav", mp3 = dir + "/" + name + ".mp3";
    const std::string cmd = "sox -D -r 44100 -c 2 -n '" + wav + "' synth " + std::to_string(seconds) +
                            " pinknoise vol 0.4 && lame --quiet -V 2 '" + wav + "' '" + mp3 + "' && rm '" +
                            wav + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not make %s\n", mp3.c_str());
    return mp3;
  }
};

Music& music() {
  static Music m;
  return m;
}

long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

void BM_DecodeMp3(benchmark::State& state) {
  std::vector<float> buf(4096 * 2);
  double seconds = 0;
  for (auto _ : state) {
    std::unique_ptr<ofAudioDecoder> d = ofAudioOpenDecoder(music().fiveMinutes);
    if (!d) {
      state.SkipWithError("no decoder");
      return;
    }
    long frames = 0, got;
    while ((got = d->read(buf.data(), 4096)) > 0) frames += got;
    seconds += double(frames) / d->rate;
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadedMemory(benchmark::State& state) {
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  ofSoundStartEngine();
  double megabytes = 0, createMs = 0, vsPcm16 = 0;
  for (auto _ : state) {
    const long before = residentBytes();
    const auto start = std::chrono::steady_clock::now();
    ofSoundPlayer p;
    p.loadFile(music().fiveMinutes, false);
    createMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ofAudioSystemStep(soundEngine.system, nullptr, 1);  // waits until decoded
    const double growth = residentBytes() - before;
    megabytes += growth / 1e6 / (p.lengthSamples / 44100.0 / 60);
    vsPcm16 += growth / (p.lengthSamples * 2.0 * 2);
    p.unloadFile();
    ofAudioSystemStep(soundEngine.system, nullptr, 1);
    ofSoundRunUpdate();
  }
  state.counters["MB_per_min"] = megabytes / state.iterations();
  state.counters["create_ms"] = createMs / state.iterations();
  state.counters["vs_pcm16"] = vsPcm16 / state.iterations();
  ofSoundCloseEngine();
}
BENCHMARK(BM_LoadedMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SeekAhead(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const auto msSince = [](clock::time_point t) {
    return std::chrono::duration<double, std::milli>(clock::now() - t).count();
  };
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_NULL);
  ofSoundStartEngine();
  double toSound = 0;
  for (auto _ : state) {
    const clock::time_point start = clock::now();
    ofSoundPlayer p;
    p.loadFile(music().fiveMinutes, false);
    p.play();
    p.setPosition(0.9f);
    const float from = p.getPosition();
    while (p.getPosition() <= from && msSince(start) < 10000)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    toSound += msSince(start);
  }
  state.counters["ms_to_sound"] = toSound / state.iterations();
  ofSoundCloseEngine();
}
BENCHMARK(BM_SeekAhead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// libsamplerate alone converting one second of 44100 Hz stereo to 48000 Hz for each state.
void resampleOneSecond(const std::vector<SRC_STATE*>& states, std::vector<float>& in,
                       std::vector<float>& out) {
  for (SRC_STATE* src : states) {
    for (int made = 0; made < 48000;) {
      SRC_DATA data{};
      data.data_in = in.data();
      data.input_frames = static_cast<long>(in.size() / 2);
      data.data_out = out.data();
      data.output_frames = std::min(1024, 48000 - made);
      data.src_ratio = 48000.0 / 44100;
      if (src_process(src, &data) != 0) return;
      made += static_cast<int>(data.output_frames_gen);
    }
  }
  benchmark::ClobberMemory();
}

void BM_Mix(benchmark::State& state) {
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  const int channels = static_cast<int>(state.range(0));
  const bool resampled = state.range(1) != 48000;
  std::vector<SRC_STATE*> reference;
  for (int i = 0; resampled && i < channels; ++i) {
    int error = 0;
    reference.push_back(src_new(SRC_SINC_FASTEST, 2, &error));
  }
  std::vector<float> in(4096 * 2), scratch(1024 * 2);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * std::sin(0.001f * static_cast<float>(i));
  {
    ofSoundPlayer p;
    p.loadFile(music().oneMinute, false);
    p.setOverlapping(true);
    p.setVolume(1.0f / channels);
    for (int i = 0; i < channels; ++i) {
      p.play();
      ofAudioChannelSetMode(p.channel, OF_AUDIO_REPEAT_ON);
      ofAudioChannelSetFrequency(p.channel, static_cast<float>(state.range(1)));
      ofAudioSystemStep(soundEngine.system, nullptr, 64);  // starts a little apart
    }
    std::vector<float> out(48000 * 2);
    double mixCpu = 0, referenceCpu = 0;
    for (auto _ : state) {
      const double start = threadCpuSeconds();
      ofAudioSystemStep(soundEngine.system, out.data(), 48000);
      mixCpu += threadCpuSeconds() - start;
      if (!resampled) continue;
      state.PauseTiming();
      const double before = threadCpuSeconds();
      resampleOneSecond(reference, in, scratch);
      referenceCpu += threadCpuSeconds() - before;
      state.ResumeTiming();
    }
    int playing = 0;
    ofAudioSystemGetChannelsPlaying(soundEngine.system, &playing);
    state.counters["channels"] = playing;
    if (resampled) state.counters["vs_libsamplerate"] = mixCpu / referenceCpu;
  }
  for (SRC_STATE* src : reference) src_delete(src);
  ofSoundCloseEngine();
}
BENCHMARK(BM_Mix)->ArgsProduct({{1, 32}, {44100, 48000}})->Unit(benchmark::kMillisecond);

void BM_Spectrum(benchmark::State& state) {
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  {
    ofSoundPlayer p;
    p.loadFile(music().oneMinute, false);
    p.play();
    ofAudioSystemStep(soundEngine.system, nullptr, 48000);
    const int bands = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ofSoundGetSpectrum(bands));
  }
  ofSoundCloseEngine();
}
BENCHMARK(BM_Spectrum)->Arg(128)->Arg(8192)->Unit(benchmark::kMicrosecond);

void BM_SpectrumLog(benchmark::State& state) {
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  {
    ofSoundPlayer p;
    p.loadFile(music().oneMinute, false);
    p.setLooping(true);
    p.play();
    ofAudioSystemStep(soundEngine.system, nullptr, 48000);
    ofSpectrumOptions options;
    options.logFrequency = true;
    options.decibels = true;
    const bool smoothed = state.range(0) != 0;
    if (smoothed) options.releaseMs = 300;
    benchmark::DoNotOptimize(ofSoundGetSpectrum(options));
    long mallocs = 0;
    for (auto _ : state) {
      if (smoothed) {
        state.PauseTiming();
        ofAudioSystemStep(soundEngine.system, nullptr, 800);
        state.ResumeTiming();
      }
      const long before = threadMallocs;
      benchmark::DoNotOptimize(ofSoundGetSpectrum(options));
      mallocs += threadMallocs - before;
    }
    state.counters["mallocs"] =
        benchmark::Counter(static_cast<double>(mallocs), benchmark::Counter::kAvgIterations);
  }
  ofSoundCloseEngine();
}
BENCHMARK(BM_SpectrumLog)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  music();  // made before anything is timed
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
