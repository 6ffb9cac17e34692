// The sound server going away while the music plays, and servers that never answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sound/player.h"
#include "sound/spectrum.h"
#include "support/dropouts.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Plays an eight-second 1500 Hz tone through a private server, stops the server with the signal
// and follows the music for a second and a half on.
void playThroughLoss(int signal, bool streamed) {
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  SoundFiles files;
  const long frames = 8 * 44100;
  const std::string wav = files.sine("a.wav", 1500, 44100, 2, frames);
  const std::string file = streamed ? files.mp3("a.mp3", wav, "-b 192") : wav;

  testing::internal::CaptureStdout();
  ofSoundPlayer p;
  p.loadFile(file, streamed);
  ASSERT_TRUE(p.loaded);
  ASSERT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_PULSE);
  p.play();
  EXPECT_TRUE(waitForState([] { return std::abs(heardBin(8) - 0.5f) < 0.03f; }, 10))
      << "the tone is heard through the server";
  const double before = p.getPosition() * p.lengthSamples / 44100.0;
  const auto stopped = Clock::now();
  server.stop(signal);

  // The engine notices the loss on its own; then the program goes on as usual.
  EXPECT_TRUE(waitForState([] { return engineOutputKind() == OF_AUDIO_OUTPUT_NULL; }, 10));
  EXPECT_TRUE(p.isPlaying());
  std::vector<double> positions;
  int heardTone = 0, looks = 0;
  while (Clock::now() < stopped + 1500ms) {
    positions.push_back(p.getPosition() * p.lengthSamples / 44100.0);
    heardTone += std::abs(heardBin(8) - 0.5f) < 0.03f;
    ++looks;
    std::this_thread::sleep_for(20ms);
  }
  const double after = p.getPosition() * p.lengthSamples / 44100.0;
  const double elapsed = seconds(Clock::now() - stopped);
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]);
  // The position went on with the clock, the time before the loss was noticed included.
  EXPECT_NEAR(after - before, elapsed, 0.25);
  EXPECT_EQ(heardTone, looks) << "the spectrum follows the music on the null output";
  EXPECT_TRUE(p.isPlaying());

  // The music ends about on time (a loaded machine may starve the decoder a little), and silence
  // follows.
  const auto end = stopped + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(8.0 - before));
  while (p.isPlaying() && Clock::now() < end + 3s) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_GT(seconds(Clock::now() - end), -0.3);
  EXPECT_LT(seconds(Clock::now() - end), 1.0);
  EXPECT_TRUE(waitForState([] { return heardBin(8) < 1e-3f; }, 10)) << "silence follows";
  ofSoundCloseEngine();
  EXPECT_EQ(withoutDropouts(testing::internal::GetCapturedStdout()),
            "OF_WARNING: sound output lost: the PulseAudio server went away, playing on without "
            "sound\n");
}
}  // namespace

TEST(OutputLoss, ServerStoppedWhileASoundPlays) { playThroughLoss(SIGTERM, false); }

TEST(OutputLoss, ServerKilledWhileAStreamPlays) { playThroughLoss(SIGKILL, true); }

TEST(OutputLoss, SpectrumAloneNoticesTheLoss) {
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  testing::internal::CaptureStdout();
  ofSoundGetSpectrum(128);
  ASSERT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_PULSE);
  server.stop(SIGKILL);
  EXPECT_TRUE(waitForState([] {
    ofSoundGetSpectrum(128);
    return engineOutputKind() == OF_AUDIO_OUTPUT_NULL;
  }, 10));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ofSoundGetSpectrum(128)[0], 0.0f);
  ofSoundCloseEngine();
  // A fresh start without a server is quiet.
  ofSoundStartEngine();
  EXPECT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_NULL);
  ofSoundCloseEngine();
  const std::string out = withoutDropouts(testing::internal::GetCapturedStdout());
  EXPECT_EQ(out.rfind("OF_WARNING: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST(OutputLoss, AServerThatNeverAnswersDoesNotHoldStartUp) {
  // A socket that takes connections into its backlog and never replies.
  SoundFiles files;
  const std::string path = files.path("native");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 8), 0);
  setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);

  testing::internal::CaptureStdout();
  const auto begun = Clock::now();
  ofSoundStartEngine();
  const double took = seconds(Clock::now() - begun);
  EXPECT_LT(took, 8.0) << "start-up is bounded";
  EXPECT_EQ(engineOutputKind(), OF_AUDIO_OUTPUT_NULL);
  // The null output plays on as without a server.
  const std::string wav = files.sine("a.wav", 1500, 44100, 2, 44100);
  ofSoundPlayer p;
  p.loadFile(wav, false);
  p.play();
  EXPECT_TRUE(waitForState([&p] { return p.getPosition() > 0.1f; }, 10));
  ofSoundCloseEngine();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  close(fd);
}
