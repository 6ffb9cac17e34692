// A sound queued after another (ofSoundPlayer::playAfter, or queueFile on one player) follows it
// without a gap: a sine split into five files plays out exactly as the whole file does, resampled
// or not, and as MP3 encoded file by file its joins are as clean as the rest. A player with files
// queued follows what is heard: its title and queue length change at each join.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sound/player.h"
#include "support/sound_files.h"

namespace {
constexpr int parts = 5;
}  // namespace

class Gapless : public SteppedSound {
 protected:
  // The whole sine (1000 Hz, 0.5) and its five parts, cut at sample boundaries; `extension` sets
  // the parts' format (.wav, .mp3 encoded part by part by lame, or "titled" for WAVs whose title
  // tag is "Part i").
  std::vector<std::string> split(int rate, long partFrames, const std::string& extension) {
    files.sine("whole.wav", 1000, rate, 2, partFrames * parts);
    std::vector<std::string> out;
    for (int i = 0; i < parts; ++i) {
      const std::string name = "part" + std::to_string(i), wav = files.path(name + ".wav");
      SoundFiles::run("sox '" + files.path("whole.wav") + "' '" + wav + "' trim " + std::to_string(i * partFrames) +
                      "s " + std::to_string(partFrames) + "s");
      if (extension == ".mp3") {
        out.push_back(files.mp3(name + ".mp3", wav, "-b 192"));
      } else if (extension == "titled") {
        out.push_back(files.path(name + "-titled.wav"));
        SoundFiles::run("ffmpeg -nostdin -v error -y -i '" + wav + "' -c:a copy -metadata title='Part " +
                        std::to_string(i) + "' '" + out.back() + "'");
      } else {
        out.push_back(wav);
      }
    }
    return out;
  }

  // The whole file played on an engine of its own: `frames` frames and a little silence after.
  std::vector<float> playWhole(size_t frames) {
    ofSoundPlayer whole;
    whole.loadFile(files.path("whole.wav"), false);
    whole.play();
    std::vector<float> out = step(static_cast<int>(frames) + 4000);
    ofSoundCloseEngine();
    return out;
  }

  // The first `frames` frames joined are those of the whole sample for sample, with sound right
  // up to their end and silence after.
  static void expectAsWhole(const std::vector<float>& joined, const std::vector<float>& reference, size_t frames) {
    ASSERT_GE(joined.size() / 2, frames);
    double worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < frames * 2; ++i)
      if (std::fabs(joined[i] - reference[i]) > worst) worst = std::fabs(joined[i] - reference[i]), at = i / 2;
    EXPECT_LT(worst, 1e-6) << "at frame " << at;
    EXPECT_GT(peak(std::vector<float>(joined.begin() + 2 * (frames - 100), joined.begin() + 2 * frames), 0), 0.3f);
    EXPECT_EQ(peak(joined, 0, frames + 40), 0.0f);
  }

  // Plays the files one after the other, each queued while the one before plays, and returns
  // everything mixed until the last has ended.
  std::vector<float> playInTurn(const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<ofSoundPlayer>> players;
    for (const std::string& path : paths) {
      players.emplace_back(new ofSoundPlayer);
      players.back()->loadFile(path, false);
      EXPECT_TRUE(players.back()->loaded) << path;
    }
    std::vector<float> heard;
    size_t now = 0;
    players[0]->play();
    bool queued = false;
    for (int guard = 0; guard < 10000; ++guard) {
      if (!queued && now + 1 < players.size()) {
        EXPECT_TRUE(players[now + 1]->playAfter(*players[now]));
        queued = true;
      }
      const std::vector<float> block = step(1000);
      heard.insert(heard.end(), block.begin(), block.end());
      if (!players[now]->isPlaying()) {
        if (now + 1 == players.size()) break;
        ++now;
        queued = false;
        EXPECT_TRUE(players[now]->isPlaying()) << "track " << now << " took over";
      }
    }
    return heard;
  }

  // The left side's amplitude over each window of `window` frames.
  static std::vector<double> envelope(const std::vector<float>& stereo, size_t frames, int window) {
    std::vector<double> out;
    for (size_t at = 0; at + window <= frames; at += window / 4) {
      double sum = 0;
      for (int i = 0; i < window; ++i) sum += double(stereo[2 * (at + i)]) * stereo[2 * (at + i)];
      out.push_back(std::sqrt(2 * sum / window));
    }
    return out;
  }
};

TEST_F(Gapless, FiveWavPartsPlayExactlyAsTheWhole) {
  for (int rate : {48000, 44100}) {  // straight through, and through the resampler
    SCOPED_TRACE(rate);
    const long partFrames = rate * 3 / 10 + 17;
    const std::vector<std::string> paths = split(rate, partFrames, ".wav");
    const size_t frames = static_cast<size_t>(std::llround(partFrames * parts * 48000.0 / rate));
    const std::vector<float> reference = playWhole(frames);
    expectAsWhole(playInTurn(paths), reference, frames);
  }
}

TEST_F(Gapless, FilesQueuedOnOnePlayerFollowInOrderAndThePlayerFollowsWhatIsHeard) {
  constexpr int block = 1000;
  for (int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    const long partFrames = rate * 3 / 10 + 17;
    const std::vector<std::string> paths = split(rate, partFrames, "titled");
    const size_t frames = static_cast<size_t>(std::llround(partFrames * parts * 48000.0 / rate));
    const std::vector<float> reference = playWhole(frames);

    ofSoundPlayer p;
    p.loadFile(paths[0], false);
    for (int i = 1; i < parts; ++i) EXPECT_TRUE(p.queueFile(paths[i])) << paths[i];
    EXPECT_EQ(p.getQueueLength(), parts - 1);
    EXPECT_EQ(p.getTitle(), "Part 0");
    p.play();
    std::vector<float> joined;
    int lastHeard = 0;
    while (joined.size() / 2 < frames + 4 * block) {
      const std::vector<float> heard = step(block);
      joined.insert(joined.end(), heard.begin(), heard.end());
      // The part heard at the end of the block; a join within a frame of it may go either way.
      const double end = joined.size() / 2.0;
      int part = 0;
      bool unsure = false;
      for (int j = 1; j < parts; ++j) {
        const double join = j * partFrames * 48000.0 / rate;
        if (join < end) part = j;
        if (std::fabs(join - end) < 2) unsure = true;
      }
      if (end >= frames + 2) {
        EXPECT_FALSE(p.isPlaying()) << "at frame " << end;
        EXPECT_EQ(p.getQueueLength(), 0);
        continue;
      }
      const std::string title = p.getTitle();
      const int waiting = p.getQueueLength();
      if (!unsure) {
        EXPECT_EQ(title, "Part " + std::to_string(part)) << "at frame " << end;
        EXPECT_EQ(waiting, parts - 1 - part) << "at frame " << end;
      }
      EXPECT_TRUE(p.isPlaying()) << "at frame " << end;
      lastHeard = part;
    }
    EXPECT_EQ(lastHeard, parts - 1);
    expectAsWhole(joined, reference, frames);
    ofSoundCloseEngine();
  }
}

TEST_F(Gapless, Mp3PartsEncodedOneByOneJoinAsCleanlyAsTheRest) {
  const long partFrames = 44100 * 6 / 10;
  const std::vector<float> joined = playInTurn(split(44100, partFrames, ".mp3"));
  const size_t frames = static_cast<size_t>(partFrames * parts * 48000 / 44100);
  ASSERT_GE(joined.size() / 2, frames);
  // The level never dips: every 5 ms window, joins included, holds the sine's 0.5.
  const std::vector<double> level = envelope(joined, frames - 480, 240);
  for (size_t i = 0; i < level.size(); ++i) {
    EXPECT_NEAR(level[i], 0.5, 0.03) << "window at frame " << i * 60;
    if (std::fabs(level[i] - 0.5) > 0.03) break;
  }
}
