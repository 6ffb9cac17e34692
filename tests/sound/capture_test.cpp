// Listening: sound captured from a source of a private PulseAudio server, into the spectrum and
// to the application's onAudioIn, and the ways capture fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework.h"
#include "sound/capture.h"
#include "support/services.h"
#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"
#include "support/x_session.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A private server with a 1500 Hz tone (amplitude 0.5) playing into its null sink through paplay;
// the engine plays into its null output, so that only the tone reaches the sink.
class Listening : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    ofAudioSetOutputKind(OF_AUDIO_OUTPUT_NULL);
  }
  void TearDown() override { ofSoundCloseEngine(); }

  void playTone() {
    const std::string wav = files.sine("tone.wav", 1500, 48000, 2, 60 * 48000);
    tone.reset(new ChildProcess("/usr/bin/paplay", files.dir, {"PULSE_SERVER=" + server.address()},
                                {wav}));
    // Until the server has the stream and the sink renders it.
    ASSERT_TRUE(waitForState([this] { return sinkHasAStream(); }, 20)) << "paplay's stream never started";
  }

  bool sinkHasAStream() const {
    const std::string command = "PULSE_SERVER='" + server.address() + "' pactl list short sink-inputs 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return false;
    char line[256];
    const bool any = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    return any;
  }

  // Waits up to five seconds for bin 8 (1500 Hz) of the spectrum to read the tone; the time taken.
  double secondsUntilTheToneShows() {
    const auto start = Clock::now();
    while (Clock::now() - start < 5s) {
      if (std::fabs(heardBin(8) - 0.5f) < 0.05f) break;
      std::this_thread::sleep_for(1ms);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  PulseServer server;
  SoundFiles files;
  std::unique_ptr<ChildProcess> tone;
};

// Amplitude of `hz` in the first channel of the last `frames` frames of interleaved samples.
double amplitude(const std::vector<float>& samples, int channels, int frames, double hz) {
  const int total = static_cast<int>(samples.size()) / channels;
  std::complex<double> sum;
  for (int f = total - frames; f < total; ++f)
    sum += double(samples[size_t(f) * channels]) * std::polar(1.0, -2 * M_PI * hz * f / 48000);
  return 2 * std::abs(sum) / frames;
}
}  // namespace

TEST_F(Listening, TheDesktopsToneShowsInTheSpectrum) {
  playTone();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ofSoundStartCapture(""));
  const double took = secondsUntilTheToneShows();
  std::fprintf(stderr, "capture start to tone in the spectrum: %.1f ms\n", took * 1000);
  EXPECT_TRUE(ofSoundIsCapturing());
  EXPECT_NE(ofSoundGetCaptureName(), "");
  std::vector<float> s(ofSoundGetSpectrum(128), ofSoundGetSpectrum(128) + 128);
  EXPECT_NEAR(s[8], 3.52, 0.3) << "20 log10(1 + 0.5)";
  for (int i = 0; i < 128; ++i)
    if (i < 6 || i > 10) {
      EXPECT_LT(s[i], 0.1) << "bin " << i;
    }

  // Nothing was played back: the engine's own mix stays silent.
  ofSoundStopCapture();
  EXPECT_FALSE(ofSoundIsCapturing());
  EXPECT_EQ(heardBin(8), 0.0f);
  ofSoundCloseEngine();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Listening, ANamedSourceAndTheFramesItHandsOver) {
  playTone();
  ASSERT_TRUE(ofSoundStartCapture("test_null.monitor"));
  EXPECT_LT(secondsUntilTheToneShows(), 5.0);
  float* samples = nullptr;
  int frames = 0, channels = 0;
  // Takes until a tenth of a second of the tone has come in.
  std::vector<float> taken;
  ASSERT_TRUE(waitForState([&] {
    if (!ofSoundTakeCapturedFrames(&samples, &frames, &channels)) return false;
    taken.insert(taken.end(), samples, samples + size_t(frames) * channels);
    return taken.size() >= 4800 * 2;
  }, 10)) << "the frames since capture started";
  EXPECT_EQ(channels, 2);
  EXPECT_NEAR(amplitude(taken, channels, 4800, 1500), 0.5, 0.03);
  EXPECT_LT(amplitude(taken, channels, 4800, 3000), 0.01);
  // The next take has only what came since.
  ASSERT_TRUE(waitForState([&] { return ofSoundTakeCapturedFrames(&samples, &frames, &channels) && frames > 0; }, 10));
  EXPECT_LT(frames, 48000 / 2);
}

TEST_F(Listening, FailuresSayOneLineAndTheSpectrumStaysSilent) {
  playTone();
  struct Case {
    std::string source, line;
  };
  const Case cases[] = {
      {"no_such_source", "OF_ERROR: ofSoundStartCapture: no sound source no_such_source\n"},
      {"test_null", "OF_ERROR: ofSoundStartCapture: no sound source test_null\n"},  // a sink
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ofSoundStartCapture(c.source));
    EXPECT_FALSE(ofSoundIsCapturing());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ofSoundGetSpectrum(128)[8], 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }

  // A failed start ends the capture that ran.
  ASSERT_TRUE(ofSoundStartCapture("mic"));  // the null sink's monitor stands in for an input
  EXPECT_LT(secondsUntilTheToneShows(), 5.0);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ofSoundStartCapture("nope"));
  EXPECT_FALSE(ofSoundIsCapturing());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OF_ERROR: ofSoundStartCapture: no sound source nope\n");
}

TEST_F(Listening, NoServer) {
  setenv("PULSE_SERVER", ("unix:" + files.path("nothing-here")).c_str(), 1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ofSoundStartCapture(""));
  EXPECT_FALSE(ofSoundIsCapturing());
  EXPECT_EQ(ofSoundGetSpectrum(128)[8], 0.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OF_ERROR: ofSoundStartCapture: no PulseAudio server answers, cannot listen to the "
            "default output's monitor\n");
}

TEST_F(Listening, TheServerGoesAwayWhileCapturing) {
  playTone();
  ASSERT_TRUE(ofSoundStartCapture(""));
  EXPECT_LT(secondsUntilTheToneShows(), 5.0);
  testing::internal::CaptureStdout();
  server.stop(SIGKILL);
  EXPECT_TRUE(waitForState([] {
    float* samples = nullptr;
    int frames = 0, channels = 0;
    ofSoundTakeCapturedFrames(&samples, &frames, &channels);
    ofSoundGetSpectrum(128);
    return !ofSoundIsCapturing();
  }, 10));
  EXPECT_EQ(ofSoundGetSpectrum(128)[8], 0.0f);
  ofSoundCloseEngine();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OF_WARNING: sound capture lost: the PulseAudio server went away, going on in silence\n");
}

// The real frame loop: onAudioIn and then the audioIn listeners get the frames captured since the
// previous frame, before onUpdate.
namespace {
class CapturingApp : public ofBaseApp {
 public:
  void onStart() override {
    samples.reserve(48000 * 2 * 4);
    if (!ofSoundStartCapture("test_null.monitor")) fail("capture did not start");
    appEvents.audioIn += Poco::delegate(this, &CapturingApp::heard);
  }
  void onAudioIn(float* in, int frames, int channels) override {
    if (channels != 2) fail("not two channels");
    samples.insert(samples.end(), in, in + size_t(frames) * channels);
    slotFrames = frames;
    ++slotCalls;
  }
  void heard(ofAudioEventArgs& args) {
    if (args.frames != slotFrames || slotCalls != updates + 1) fail("the event does not follow the slot");
    ++eventCalls;
  }
  void onUpdate() override {
    if (slotCalls == 0) return;  // the run loop's first update, before any frame
    if (eventCalls != slotCalls) fail("no event before the update");
    updates = slotCalls;
    if (samples.size() < 48000 * 2) return;
    const double tone = amplitude(samples, 2, 4800, 1500), other = amplitude(samples, 2, 4800, 3000);
    if (std::fabs(tone - 0.5) > 0.03 || other > 0.01) {
      std::fprintf(stderr, "tone %f, other %f\n", tone, other);
      std::exit(1);
    }
    std::exit(0);
  }
  static void fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::exit(1);
  }
  std::vector<float> samples;
  int slotFrames = 0, slotCalls = 0, eventCalls = 0, updates = 0;
};
}  // namespace

TEST_F(Listening, OnAudioInGetsTheCapturedFramesInTheFrameLoop) {
  XSession session(300, 300);
  if (!session.ok()) SERVICE_MISSING("Xvfb did not start");
  setenv("DISPLAY", session.environment().substr(8).c_str(), 1);
  playTone();
  // The window runs in a child process, which the frame loop ends with exit.
  const pid_t child = fork();
  if (child == 0) {
    ofAppGlutWindow window;
    ofOpenWindow(&window, 300, 300, OF_MODE_WINDOWED);
    ofLaunchApp(new CapturingApp);
    _exit(3);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  const auto start = Clock::now();
  while (waitpid(child, &status, WNOHANG) == 0 && Clock::now() - start < 60s)
    std::this_thread::sleep_for(20ms);
  if (Clock::now() - start >= 60s) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
