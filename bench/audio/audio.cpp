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
//                       as it is); CPU time per iteration = CPU per second of output.
//   BM_Resampler/N      the same-run reference for BM_Mix/N/44100: libsamplerate alone (the
//                       engine's converter, SRC_SINC_FASTEST) making one second of 48000 Hz
//                       stereo from 44100 Hz for N channels, in the mixer's blocks of 1024.
//   BM_Spectrum/N       one ofSoundGetSpectrum(N) while music is heard.
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/decoder.h"
#include "sound/engine.h"
#include "sound/player.h"
#include "sound/spectrum.h"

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

void BM_Mix(benchmark::State& state) {
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  {
    ofSoundPlayer p;
    p.loadFile(music().oneMinute, false);
    p.setOverlapping(true);
    p.setVolume(1.0f / state.range(0));
    for (int i = 0; i < state.range(0); ++i) {
      p.play();
      ofAudioChannelSetMode(p.channel, OF_AUDIO_REPEAT_ON);
      ofAudioChannelSetFrequency(p.channel, static_cast<float>(state.range(1)));
      ofAudioSystemStep(soundEngine.system, nullptr, 64);  // starts a little apart
    }
    std::vector<float> out(48000 * 2);
    for (auto _ : state) ofAudioSystemStep(soundEngine.system, out.data(), 48000);
    int playing = 0;
    ofAudioSystemGetChannelsPlaying(soundEngine.system, &playing);
    state.counters["channels"] = playing;
  }
  ofSoundCloseEngine();
}
BENCHMARK(BM_Mix)->ArgsProduct({{1, 32}, {44100, 48000}})->Unit(benchmark::kMillisecond);

void BM_Resampler(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<SRC_STATE*> states;
  for (int i = 0; i < channels; ++i) {
    int error = 0;
    states.push_back(src_new(SRC_SINC_FASTEST, 2, &error));
  }
  std::vector<float> in(4096 * 2), out(1024 * 2);
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.001f * i) * 0.5f;
  for (auto _ : state) {
    for (SRC_STATE* src : states) {
      for (int made = 0; made < 48000;) {
        SRC_DATA data{};
        data.data_in = in.data();
        data.input_frames = 4096;
        data.data_out = out.data();
        data.output_frames = std::min(1024, 48000 - made);
        data.src_ratio = 48000.0 / 44100;
        src_process(src, &data);
        made += static_cast<int>(data.output_frames_gen);
      }
    }
    benchmark::ClobberMemory();
  }
  for (SRC_STATE* src : states) src_delete(src);
}
BENCHMARK(BM_Resampler)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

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
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  music();  // made before anything is timed
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
