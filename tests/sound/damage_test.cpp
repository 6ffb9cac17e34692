// A damaged file of any format plays on past the damage as ffmpeg does, to within 2 % of the
// length ffmpeg decodes, with one warning naming the file and where; a file cut short says it ends
// early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "sound/player.h"
#include "support/sound_files.h"

namespace {
std::string captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

constexpr double seconds = 30;
}  // namespace

class Damage : public SteppedSound {
 protected:
  // A 30 s tone in the format the name's extension says, made by ffmpeg with the given options.
  std::string make(const std::string& name, const std::string& options) {
    const std::string out = files.path(name);
    SoundFiles::run("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=440:r=44100:d=" + std::to_string(seconds) +
                    "' -ac 2 " + options + " '" + out + "'");
    return out;
  }

  // The file with `bytes` random bytes written over it from `fraction` of its size on.
  std::string damage(const std::string& file, const std::string& name, double fraction, size_t bytes) {
    std::string content = files.read(file);
    std::mt19937 gen(static_cast<unsigned>(bytes));
    const size_t at = static_cast<size_t>(content.size() * fraction);
    for (size_t i = at; i < at + bytes && i < content.size(); ++i) content[i] = static_cast<char>(gen() & 0xFF);
    return files.bytes(name, content);
  }

  // The file's first half.
  std::string cut(const std::string& file, const std::string& name) {
    const std::string content = files.read(file);
    return files.bytes(name, content.substr(0, content.size() / 2));
  }

  // The seconds ffmpeg decodes from the file (resampled to the output's rate, which keeps them).
  double ffmpegSeconds(const std::string& file) {
    const std::string raw = files.path("decoded.raw");
    std::system(("ffmpeg -nostdin -v quiet -y -i '" + file + "' -ar " + std::to_string(OF_AUDIO_OUTPUT_RATE) +
                 " -ac 2 -f s16le '" + raw + "' >/dev/null 2>&1").c_str());
    return files.read(raw).size() / 4 / double(OF_AUDIO_OUTPUT_RATE);
  }
};

TEST_F(Damage, EveryFormatPlaysOnPastTheDamageWithOneWarning) {
  struct Case {
    std::string name, file;
    double at;           // where the damage lies, as a fraction of the file
    const char* warning;  // the end of the warning; null: none (PCM has nothing that tells damage
                          // from sound)
  } cases[] = {
      {"FLAC, 4 KB at the middle", damage(make("t.flac", ""), "d.flac", 0.5, 4096), 0.5, "played on past the damage"},
      {"FLAC, 512 B at a quarter", damage(files.path("t.flac"), "q.flac", 0.25, 512), 0.25,
       "played on past the damage"},
      {"FLAC, 2 KB at three quarters", damage(files.path("t.flac"), "h.flac", 0.75, 2048), 0.75,
       "played on past the damage"},
      {"Ogg Vorbis", damage(make("t.ogg", "-c:a libvorbis"), "d.ogg", 0.5, 4096), 0.5, "played on past the damage"},
      {"Opus", damage(make("t.opus", "-c:a libopus"), "d.opus", 0.5, 4096), 0.5, "played on past the damage"},
      {"AAC in M4A", damage(make("t.m4a", "-c:a aac"), "d.m4a", 0.5, 4096), 0.5, "played on past the damage"},
      {"ALAC in MP4", damage(make("t.mp4", "-c:a alac"), "d.mp4", 0.5, 4096), 0.5, "played on past the damage"},
      // Its index at the front, so that what is left opens.
      {"M4A cut short", cut(make("f.m4a", "-c:a aac -movflags +faststart"), "cut.m4a"), 0.5,
       "ends there instead of at 0:30.0"},
      {"FLAC cut short", cut(files.path("t.flac"), "cut.flac"), 0.5, "ends there instead of at 0:30.0"},
      {"WAV", damage(make("t.wav", ""), "d.wav", 0.5, 4096), 0.5, nullptr},
      {"AIFF", damage(make("t.aiff", ""), "d.aiff", 0.5, 4096), 0.5, nullptr},
  };
  for (const Case& c : cases) {
    const double expected = ffmpegSeconds(c.file);
    ASSERT_GT(expected, 10) << c.name;
    ASSERT_LT(expected, seconds + 1) << c.name;
    for (bool streamed : {false, true}) {
      SCOPED_TRACE(c.name + (streamed ? ", streamed" : ""));
      ofSoundPlayer p;
      long played = 0;
      const std::string log = captured([&] {
        p.loadFile(c.file, streamed);
        ASSERT_TRUE(p.loaded);
        p.play();
        while (p.isPlaying() && played < OF_AUDIO_OUTPUT_RATE * 60) {
          step(4800);
          played += 4800;
        }
        ofSoundRunUpdate();
      });
      EXPECT_NEAR(played / double(OF_AUDIO_OUTPUT_RATE), expected, expected * 0.02);
      if (!c.warning) {
        EXPECT_EQ(log, "");
        continue;
      }
      const std::string start = "OF_WARNING: " + c.file + ": damaged at 0:";
      ASSERT_EQ(log.rfind(start, 0), 0u) << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
      EXPECT_NE(log.find(std::string(", ") + c.warning + "\n"), std::string::npos) << log;
      // Where: near the damage's share of the file.
      EXPECT_NEAR(std::atof(log.c_str() + start.size()), seconds * c.at, 2.5) << log;
    }
  }
}
