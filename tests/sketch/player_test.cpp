// The visualiser's player on the stepped engine, stepped a frame's worth of sound at a time as a
// render steps it: the hand-over from track to track, moving between tracks, seeking, pausing,
// the volume and what a track is called.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "musicFiles.h"
#include "player.h"
#include "support/sound_files.h"

namespace {
constexpr int rate = 48000;
constexpr int frameSamples = rate / 60;

class Player : public testing::Test {
 protected:
  void SetUp() override {
    ofSoundSetRenderMode(true);
    player.onTrackStarted = [this] { started.push_back(player.title()); };
    player.onPlaylistOver = [this] { ++overs; };
  }
  void TearDown() override { ofSoundCloseEngine(); }

  // A tone of the given seconds at the mix's rate, so that tracks follow each other in one channel.
  std::string track(const std::string& name, double seconds) {
    return files.sine(name, 440, rate, 2, static_cast<long>(seconds * rate), 0.3);
  }

  // Steps frames, updating the player after each, until done() or `seconds` of sound have passed;
  // what is mixed goes on `heard`.
  template <class Done>
  bool stepUntil(Done done, double seconds = 5) {
    for (int k = 0; k < seconds * 60; ++k) {
      if (done()) return true;
      heard.resize(heard.size() + 2 * frameSamples);
      ofSoundStep(&heard[heard.size() - 2 * frameSamples], frameSamples);
      player.update();
    }
    return done();
  }

  // The longest run of stereo frames, between the first and the last sound, whose left side is
  // below half the tone's level.
  size_t longestGap() const {
    size_t first = heard.size(), last = 0, run = 0, longest = 0;
    for (size_t i = 0; i < heard.size(); i += 2)
      if (std::fabs(heard[i]) >= 0.15f) first = std::min(first, i), last = i;
    for (size_t i = first; i < last; i += 2) {
      run = std::fabs(heard[i]) < 0.15f ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  }

  SoundFiles files;
  ofSoundPlayer music;
  lumetraPlayer player{music};
  std::vector<float> heard;          // the mix so far, stereo
  std::vector<std::string> started;  // the title of each track as it started
  int overs = 0;
};
}  // namespace

TEST_F(Player, HandsOverPastATrackThatDoesNotLoadAndIsOverOnceAtTheEnd) {
  const std::string bad = files.bytes("bad.wav", "not a sound");
  player.start({track("a.wav", 0.5), bad, track("b.wav", 0.5)}, false, false);
  EXPECT_EQ(started, std::vector<std::string>{"a.wav"});
  EXPECT_FALSE(player.over());
  EXPECT_EQ(player.trackCount(), 3);
  ASSERT_TRUE(stepUntil([&] { return started.size() == 2; }));
  EXPECT_EQ(started[1], "b.wav");
  EXPECT_EQ(overs, 0);
  ASSERT_TRUE(stepUntil([&] { return player.over(); }));
  EXPECT_EQ(overs, 1);
  EXPECT_TRUE(player.anyPlayed());
  EXPECT_FALSE(player.paused());
  EXPECT_EQ(started.size(), 2u);
  // A 440 Hz tone at 0.3 stays below 0.15 for under 1 ms at a time: anything longer is a gap.
  EXPECT_GT(heard.size(), 2u * rate * 0.9);
  EXPECT_LT(longestGap(), rate / 1000u);
}

TEST_F(Player, NothingThatLoadsIsOverAtOnce) {
  player.start({files.bytes("bad.wav", "not a sound")}, true, false);
  EXPECT_TRUE(player.over());
  EXPECT_FALSE(player.anyPlayed());
  EXPECT_EQ(overs, 1);
  EXPECT_TRUE(started.empty());
}

TEST_F(Player, ChangesTrackWithinThePlaylistOrAroundItWithLoop) {
  struct Case {
    int tracks;
    bool loop;
    int step;
    const char* then;  // the track playing afterwards
    size_t starts;     // tracks started, the first included
  };
  const Case cases[] = {
      {3, false, 1, "t1.wav", 2},  {3, false, -1, "t0.wav", 1}, {3, true, -1, "t2.wav", 2},
      {3, true, 2, "t2.wav", 2},   {1, true, 1, "t0.wav", 1},   {2, false, 2, "t0.wav", 1},
  };
  const std::vector<std::string> tracks = {track("t0.wav", 1), track("t1.wav", 1), track("t2.wav", 1)};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tracks << " tracks, loop " << c.loop << ", step " << c.step);
    started.clear();
    player.start(std::vector<std::string>(tracks.begin(), tracks.begin() + c.tracks), c.loop, false);
    player.changeTrack(c.step);
    EXPECT_EQ(player.title(), c.then);
    EXPECT_EQ(started.size(), c.starts);
  }
}

TEST_F(Player, SeeksWithinTheTrackAndHoldsItsPlaceWhilePaused) {
  player.start({track("a.wav", 4)}, false, false);
  EXPECT_DOUBLE_EQ(player.lengthSeconds(), 4.0);
  ASSERT_TRUE(stepUntil([&] { return player.elapsedSeconds() >= 1; }));
  player.seek(1.5f);
  EXPECT_NEAR(player.elapsedSeconds(), 2.5, 0.05);
  EXPECT_NEAR(player.position(), 2.5 / 4, 0.05 / 4);
  player.seek(-10);
  EXPECT_NEAR(player.elapsedSeconds(), 0, 0.05);
  player.togglePause();
  EXPECT_TRUE(player.paused());
  stepUntil([] { return false; }, 0.5);
  EXPECT_NEAR(player.elapsedSeconds(), 0, 0.05);
  player.togglePause();
  EXPECT_FALSE(player.paused());
  EXPECT_TRUE(stepUntil([&] { return player.elapsedSeconds() >= 0.25; }));
}

TEST_F(Player, KeepsTheVolumeWithinBoundsAndMutes) {
  player.setVolume(120);
  EXPECT_EQ(player.volume(), 100);
  player.setVolume(-5);
  EXPECT_EQ(player.volume(), 0);
  player.setVolume(85);
  EXPECT_FLOAT_EQ(player.heardVolume(), 0.85f);
  player.toggleMute();
  EXPECT_TRUE(player.muted());
  EXPECT_EQ(player.volume(), 85);
  EXPECT_EQ(player.heardVolume(), 0.0f);
  player.setVolume(90);  // a change of volume is heard
  EXPECT_FALSE(player.muted());
  EXPECT_FLOAT_EQ(player.heardVolume(), 0.9f);
}

TEST_F(Player, NamesATrackByItsTagsElseByItsFileName) {
  struct Case {
    const char* file;
    const char* tags;  // lame's options
    const char* title;
    const char* artist;
    const char* heading;
  };
  const Case cases[] = {
      {"both.mp3", "--tt Song --ta Band", "Song", "Band", "Song \u2014 Band"},
      {"title.mp3", "--tt Song", "Song", "", "Song"},
      {"artist.mp3", "--ta Band", "artist", "Band", "artist \u2014 Band"},
      {"none.mp3", "", "none.mp3", "", "none.mp3"},
  };
  const std::string wav = track("plain.wav", 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    player.start({files.mp3(c.file, wav, std::string("--add-id3v2 ") + c.tags)}, false, false);
    EXPECT_EQ(player.title(), c.title);
    EXPECT_EQ(player.artist(), c.artist);
    EXPECT_EQ(player.heading(), c.heading);
  }
}

// A playlist's title (#EXTINF here) names a track whose tags do not; the tags win over it.
TEST_F(Player, APlaylistsTitleNamesAnUntaggedTrack) {
  track("plain.wav", 0.5);
  files.mp3("tagged.mp3", files.path("plain.wav"), "--add-id3v2 --tt Song");
  const std::string list = files.bytes("list.m3u", "#EXTM3U\n#EXTINF:1,Band - Night Song\nplain.wav\n"
                                                    "#EXTINF:1,Not This\ntagged.mp3\n");
  std::vector<std::string> music;
  ASSERT_EQ(lumetraAddMusic(list, music), "");
  player.start(music, false, false);
  EXPECT_EQ(player.title(), "Band - Night Song");
  player.changeTrack(1);
  EXPECT_EQ(player.title(), "Song");
}

// A title frame holding nothing (taggers write one when a title is cleared) names the file
// without its ending, as a tag with only an artist does.
TEST_F(Player, AnEmptyTitleTagNamesTheFileWithoutItsEnding) {
  const std::string plain = files.mp3("plain.mp3", track("plain.wav", 0.5), "");
  std::ifstream in(plain, std::ios::binary);
  const std::string audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // ID3v2.3: header (10 bytes, size 11), then TIT2 of one byte: the text encoding, no text.
  const std::string tag("ID3\x03\x00\x00\x00\x00\x00\x0b" "TIT2\x00\x00\x00\x01\x00\x00\x00", 21);
  const std::string file = files.bytes("cleared.mp3", tag + audio);
  player.start({file}, false, false);
  EXPECT_EQ(player.title(), "cleared");
  EXPECT_EQ(player.heading(), "cleared");
}

// A file asked to play next (the desktop's OpenUri) follows the track playing without a gap, in
// place of the one queued before, which follows it; after the end it plays at once.
TEST_F(Player, AFileToPlayNextFollowsTheTrackPlayingWithoutAGap) {
  player.start({track("a.wav", 0.5), track("b.wav", 0.5)}, false, false);
  ASSERT_TRUE(stepUntil([&] { return player.elapsedSeconds() >= 0.1; }));
  player.playNext(track("c.wav", 0.5));
  EXPECT_EQ(player.path(), files.path("a.wav"));
  ASSERT_TRUE(stepUntil([&] { return player.over(); }));
  EXPECT_EQ(started, (std::vector<std::string>{"a.wav", "c.wav", "b.wav"}));
  EXPECT_LT(longestGap(), rate / 1000u);
  player.playNext(track("d.wav", 0.5));
  EXPECT_FALSE(player.over());
  EXPECT_EQ(player.title(), "d.wav");
}
