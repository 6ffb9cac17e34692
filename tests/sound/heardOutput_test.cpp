// What a private PulseAudio server's sink is given, recorded from its monitor: the first sample at
// the output volume set, the whole of the music before the engine closes, the latency asked for,
// and dropouts said once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/engine/pulseOutput.h"
#include "sound/output.h"
#include "sound/player.h"
#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"

namespace {
using Clock = std::chrono::steady_clock;

long fileSize(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : 0;
}

// The sink's monitor, 48 kHz mono 16-bit, recorded by parec from its start until stop().
class MonitorRecording {
 public:
  MonitorRecording(const PulseServer& server, const SoundFiles& files)
      : path_(files.dir + "/stdout.txt"),
        parec_("/usr/bin/parec", files.dir, {"PULSE_SERVER=" + server.address()},
               {"-d", "test_null.monitor", "--rate=48000", "--channels=1", "--format=s16le", "--latency-msec=5"}) {}

  // Waits until the recording runs (the monitor gives silence from the start).
  bool started() { return waitForState([&] { return fileSize(path_) > 0; }, 10); }

  // Lets another `seconds` of the monitor come in, then ends the recording and returns it.
  std::vector<int16_t> stop(double seconds) {
    const long wanted = fileSize(path_) + static_cast<long>(seconds * 48000 * 2);
    waitForState([&] { return fileSize(path_) >= wanted; }, 10);
    kill(parec_.pid(), SIGTERM);
    parec_.waitForExit(std::chrono::seconds(5));
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * 2),
              reinterpret_cast<char*>(samples.data()));
    return samples;
  }

 private:
  std::string path_;
  ChildProcess parec_;
};

// The first and one past the last sample above `level` (in magnitude); {0, 0} when none is.
std::pair<size_t, size_t> loudSpan(const std::vector<int16_t>& samples, int level) {
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) <= level) continue;
    first = std::min(first, i);
    last = i + 1;
  }
  return first < last ? std::make_pair(first, last) : std::make_pair(size_t{0}, size_t{0});
}

int peak(const std::vector<int16_t>& samples, size_t from, size_t to) {
  int p = 0;
  for (size_t i = from; i < std::min(to, samples.size()); ++i) p = std::max(p, std::abs(int(samples[i])));
  return p;
}

// A private server for the test, the engine's output on it.
struct PrivateServer {
  PulseServer server;
  PrivateServer() {
    if (server.ok()) setenv("PULSE_SERVER", server.address().c_str(), 1);
    ofAudioSetOutputKind(OF_AUDIO_OUTPUT_PULSE);
  }
};

// Starts the engine on the server (if it is not running) and the file playing in p; true once
// the music has been heard for a fifth of a second.
bool startPlaying(ofSoundPlayer& p, const std::string& file) {
  ofSoundStartEngine();
  if (engineOutputKind() != OF_AUDIO_OUTPUT_PULSE) return false;
  p.loadFile(file, false);
  p.play();
  const uint64_t start = heardFrames();
  return p.loaded && waitForState([&] { return heardFrames() > start + 9600; }, 10);
}

// The monitor's recording of the file played to its end at the output volume set before, the
// engine closed the moment the player says it has ended (as the program does when its music is
// over).
std::vector<int16_t> hearToTheEnd(const PulseServer& server, const SoundFiles& files, const std::string& file,
                                  float volume) {
  MonitorRecording monitor(server, files);
  EXPECT_TRUE(monitor.started());
  ofSoundSetOutputVolume(volume);  // starts the engine, as a program's set-up does
  {
    ofSoundPlayer p;
    EXPECT_TRUE(startPlaying(p, file));
    EXPECT_TRUE(waitForState([&] { return !p.isPlaying(); }, 10));
    const auto closing = Clock::now();
    ofSoundCloseEngine();
    // Draining waits about the stream's latency: kept for the record, not checked.
    testing::Test::RecordProperty(
        "closeMilliseconds", static_cast<int>(std::chrono::duration<double, std::milli>(Clock::now() - closing).count()));
  }
  return monitor.stop(0.1);
}
}  // namespace

// The program closes the engine the moment the music has ended: the end is heard all the same.
TEST(HeardOutput, TheWholeToneIsHeardBeforeTheEngineCloses) {
  PrivateServer pulse;
  ASSERT_TRUE(pulse.server.ok()) << "PulseAudio did not start";
  SoundFiles files;
  const long frames = 24000;  // half a second at 48 kHz
  const std::vector<int16_t> samples =
      hearToTheEnd(pulse.server, files, files.sine("tone.wav", 1000, 48000, 2, frames, 0.5), 1);
  // As many samples above half the tone's level as the whole tone has, within a period's worth.
  long whole = 0;
  for (long i = 0; i < frames; ++i) whole += std::abs(std::sin(2 * M_PI * 1000 * i / 48000.0)) > 0.5 + 1e-9;
  const long loud = std::count_if(samples.begin(), samples.end(), [](int16_t v) { return std::abs(v) > 8192; });
  EXPECT_NEAR(static_cast<double>(loud), static_cast<double>(whole), 32.0);
}

// The output volume set before anything plays applies to the first sample heard: no glide down
// from full level at the start.
TEST(HeardOutput, TheFirstSampleHeardIsAtTheVolumeSet) {
  PrivateServer pulse;
  ASSERT_TRUE(pulse.server.ok()) << "PulseAudio did not start";
  SoundFiles files;
  const std::string tone = files.sine("tone.wav", 1000, 48000, 2, 14400, 0.5);
  const int full = static_cast<int>(0.5 * 32767);
  for (const float volume : {0.5f, 0.0f}) {
    const std::vector<int16_t> samples = hearToTheEnd(pulse.server, files, tone, volume);
    if (volume == 0) {
      EXPECT_EQ(peak(samples, 0, samples.size()), 0) << "nothing is heard at volume 0";
      continue;
    }
    const auto span = loudSpan(samples, 0);
    ASSERT_GT(span.second, span.first) << "the tone is heard";
    // The first 20 ms and the whole tone peak at the level set, never above it.
    EXPECT_NEAR(peak(samples, span.first, span.first + 960), full * volume, full * 0.02);
    EXPECT_NEAR(peak(samples, span.first, span.second), full * volume, full * 0.02);
  }
}

// A larger latency asked for before the engine starts (by the call, else by the environment) is
// what the server gives: what is heard follows the mix that much later.
TEST(HeardOutput, ALargerLatencyAskedForIsReported) {
  PrivateServer pulse;
  ASSERT_TRUE(pulse.server.ok()) << "PulseAudio did not start";
  SoundFiles files;
  const std::string tone = files.sine("tone.wav", 1000, 48000, 2, 48000, 0.5);
  struct Case {
    float call;               // ofSoundSetOutputLatency
    const char* environment;  // LUMETRA_AUDIO_LATENCY, null for unset
    float least, most;        // the latency reported, in milliseconds
    std::string log;
  } cases[] = {
      {0, nullptr, 1, 100, ""},
      {250, nullptr, 150, 400, ""},
      {0, "250", 150, 400, ""},
      {250, "40", 150, 400, ""},  // the call wins over the environment
      {0, "soon", 1, 100,
       "OF_WARNING: sound output: LUMETRA_AUDIO_LATENCY=soon is not a number of milliseconds; using 40\n"},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.call) + " " + (c.environment ? c.environment : "unset");
    if (c.environment)
      setenv("LUMETRA_AUDIO_LATENCY", c.environment, 1);
    else
      unsetenv("LUMETRA_AUDIO_LATENCY");
    ofSoundSetOutputLatency(c.call);
    testing::internal::CaptureStdout();
    {
      ofSoundPlayer p;
      ASSERT_TRUE(startPlaying(p, tone)) << name;
      ASSERT_TRUE(waitForState([&] { return ofSoundGetOutputLatency() > 0; }, 10)) << name;
      EXPECT_GE(ofSoundGetOutputLatency(), c.least) << name;
      EXPECT_LE(ofSoundGetOutputLatency(), c.most) << name;
      p.stop();
    }
    ofSoundCloseEngine();
    // Only the line about the environment is checked: a busy machine may add a dropout's.
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("LUMETRA_AUDIO_LATENCY") != std::string::npos, !c.log.empty()) << name << log;
    EXPECT_NE(log.find(c.log), std::string::npos) << name << log;
  }
  unsetenv("LUMETRA_AUDIO_LATENCY");
  ofSoundSetOutputLatency(0);
}

// The server stalls long enough for the stream to run dry: the dropout is logged on the next
// call, once for the burst.
TEST(HeardOutput, ADropoutIsLoggedOnce) {
  PrivateServer pulse;
  ASSERT_TRUE(pulse.server.ok()) << "PulseAudio did not start";
  SoundFiles files;
  const std::string tone = files.sine("tone.wav", 1000, 48000, 2, 5 * 48000, 0.5);
  testing::internal::CaptureStdout();
  ofSoundPlayer p;
  ASSERT_TRUE(startPlaying(p, tone));
  // A stopped server catches up when it goes on, and takes more than the stream holds.
  kill(pulse.server.pid(), SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pulse.server.pid(), SIGCONT);
  unsigned underruns = 0;
  EXPECT_TRUE(waitForState([&] {
    ofAudioSystemGetUnderruns(soundEngine.system, &underruns);
    return underruns > 0;
  }, 10));
  // The burst settles: the music goes on being heard, every call looking at the output.
  const uint64_t resumed = heardFrames();
  EXPECT_TRUE(waitForState([&] { return ofSoundIsAnythingPlaying() && heardFrames() > resumed + 24000; }, 10));
  p.stop();
  ofSoundCloseEngine();
  const std::string log = testing::internal::GetCapturedStdout();
  const std::string line =
      "OF_WARNING: sound output: dropout: the sound server ran out of sound to play (a larger output latency may help)\n";
  EXPECT_EQ(log, line);
}

// A burst is underruns less than a second apart: one warning for it, however long it lasts.
TEST(HeardOutput, UnderrunsAreSaidOncePerBurst) {
  struct Look {
    double at;
    uint32_t count;
    bool warned;
  } looks[] = {
      {0.0, 0, false},  {0.5, 1, true},   {0.6, 3, false},  {1.4, 4, false},  {2.3, 5, false},
      {3.2, 5, false},  {3.4, 6, true},   {3.5, 6, false},  {10.0, 9, true},  {10.99, 10, false},
  };
  ofAudioUnderrunWatch watch;
  for (const Look& look : looks)
    EXPECT_EQ(ofAudioUnderrunBurstBegins(watch, look.count, look.at), look.warned) << "at " << look.at;
}
