// Playlists as the command line's MUSIC: M3U, M3U8, PLS and XSPF files that other players write,
// expanded into the files they name, with one warning for each entry that cannot be played.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "musicFiles.h"
#include "support/process.h"
#include "support/sound_files.h"

namespace {
// Each test gets a fresh SoundFiles folder holding five empty-content audio names, three of them
// under sub/ with a space, a non-ASCII letter and a percent sign, so playlists can exercise
// quoting, encodings and escapes.
class Playlists : public testing::Test {
 protected:
  void SetUp() override {
    // Audio files need only exist to be named; whether they decode is the player's concern.
    for (const char* name : {"a.wav", "b.flac", "sub/c d.mp3", "sub/é.ogg", "sub/100%.wav"}) {
      // Creates the folder of each name first (sub/ for the last three) so the file can be written
      // inside it.
      SoundFiles::run("mkdir -p \"$(dirname '" + files.path(name) + "')\"");
      files.bytes(name, "x");
    }
  }

  // Expands the argument; warnings (standard output) go to `logged`.
  std::string expand(const std::string& argument, std::vector<std::string>& found) {
    // Capture has to start before the call and be collected right after it, so only warnings
    // printed during this one expansion end up in `logged`; the returned string is empty on
    // success and otherwise the refusal reason.
    testing::internal::CaptureStdout();
    const std::string why = lumetraAddMusic(argument, found);
    logged = testing::internal::GetCapturedStdout();
    return why;
  }

  // Turns folder-relative names into the absolute paths that expansion appends, keeping their
  // order.
  std::vector<std::string> paths(const std::vector<std::string>& names) const {
    std::vector<std::string> all;
    for (const std::string& name : names) all.push_back(files.path(name));
    return all;
  }

  SoundFiles files;
  std::string logged;
};
}  // namespace

TEST_F(Playlists, EachKindGivesItsFilesInOrder) {
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"plain.m3u", "a.wav\nsub/c d.mp3\n\n# a comment\n" + files.path("b.flac") + "\n"},
      {"extended.m3u8", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Artist - A\r\na.wav\r\n#EXTINF:-1,C\r\n"
                        "file://" + files.dir + "/sub/c%20d.mp3\r\nfile://localhost" + files.dir + "/b.flac\r\n"},
      {"list.pls", "[playlist]\nFile2=sub/c d.mp3\nTitle1=A\nFile1=a.wav\nFile3=file://" + files.dir +
                       "/b.flac\nNumberOfEntries=3\nVersion=2\n"},
      {"list.xspf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>\n"
                    "<track><title>A</title><location>a.wav</location></track>\n"
                    "<track><location>sub/c%20d.mp3</location></track>\n"
                    "<track><location>file://" + files.dir + "/b.flac</location></track>\n"
                    "</trackList></playlist>\n"},
      // Without a known ending, by its first line.
      {"extended.txt", "#EXTM3U\na.wav\nsub/c d.mp3\nb.flac\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> found;
    // bytes returns the written playlist's path, which is passed straight in as the argument.
    EXPECT_EQ(expand(files.bytes(c.name, c.content), found), "");
    EXPECT_EQ(found, paths({"a.wav", "sub/c d.mp3", "b.flac"}));
    EXPECT_EQ(logged, "");
  }
}

TEST_F(Playlists, NamesAreUtf8OrLatin1AndRelativeToThePlaylistsFolder) {
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"sub/utf8.m3u8", "\xC3\xA9.ogg\n100%.wav\n../a.wav\n"},
      {"sub/utf8.m3u", "\xC3\xA9.ogg\n100%.wav\n../a.wav\n"},
      {"sub/latin1.m3u", "\xE9.ogg\n100%.wav\n../a.wav\n"},
      {"sub/latin1.pls", "[playlist]\nFile1=\xE9.ogg\nFile2=100%.wav\nFile3=../a.wav\n"},
      {"sub/encoded.xspf", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                           "<track><location>%C3%A9.ogg</location></track>"
                           "<track><location>\xE9.ogg</location></track>"
                           "<track><location>100%25.wav</location></track>"
                           "<track><location>../a.wav</location></track></trackList></playlist>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> found;
    EXPECT_EQ(expand(files.bytes(c.name, c.content), found), "");
    std::vector<std::string> expected = paths({"sub/é.ogg", "sub/100%.wav", "a.wav"});
    // The XSPF names é.ogg twice, once percent-encoded as UTF-8 and once as raw Latin-1, so its
    // result has one extra é.ogg at the front.
    if (std::string(c.name) == "sub/encoded.xspf") expected.insert(expected.begin(), files.path("sub/é.ogg"));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(logged, "");
  }
}

TEST_F(Playlists, AMissingEntryOrAUrlIsOneWarningAndTheRestPlays) {
  const std::string list = files.bytes("list.m3u", "a.wav\ngone.wav\nhttp://example.org/x.mp3\nb.flac\n");
  std::vector<std::string> found;
  EXPECT_EQ(expand(list, found), "");
  EXPECT_EQ(found, paths({"a.wav", "b.flac"}));
  // Warnings count lines from 1 within the playlist and give the missing entry already resolved to
  // an absolute path; the URL is quoted as written.
  EXPECT_EQ(logged, "OF_WARNING: playlist " + list + ", line 2: " + files.path("gone.wav") +
                        ": no such file or folder; skipped\n"
                        "OF_WARNING: playlist " + list +
                        ", line 3: http://example.org/x.mp3: streams and URLs are not read, only files and "
                        "folders; skipped\n");

  found.clear();
  // When every entry is skipped, the call returns the reason and adds nothing.
  EXPECT_EQ(expand(files.bytes("none.pls", "[playlist]\nFile1=gone.wav\n"), found),
            "nothing in the playlist can be played");
  EXPECT_TRUE(found.empty());
}

// --check answers only whether the arguments are fine: a playlist with a missing entry is, and
// one with nothing to play is refused as a bad argument.
TEST_F(Playlists, CheckTellsOnlyWhetherAPlaylistCanBePlayed) {
  files.bytes("list.m3u", "a.wav\ngone.wav\n");
  files.bytes("none.pls", "[playlist]\nFile1=gone.wav\n");
  ChildProcess fine(LUMETRA_PROGRAM, files.dir, {}, {"--check", "list.m3u"}, true);
  EXPECT_EQ(fine.waitForExit(std::chrono::seconds(10)), 0);
  EXPECT_EQ(fine.output() + fine.errors(), "");
  ChildProcess refused(LUMETRA_PROGRAM, files.dir, {}, {"--check", "none.pls"}, true);
  // A refusal exits with status 2 and writes one line to standard error, naming the argument as
  // given, relative and unresolved.
  EXPECT_EQ(refused.waitForExit(std::chrono::seconds(10)), 2);
  EXPECT_EQ(refused.output(), "");
  EXPECT_EQ(refused.errors(), "lumetra: none.pls: nothing in the playlist can be played\n");
}

// A playlist that names itself gets a warning, while a loop through another playlist (one.m3u to
// two.xspf and back) just stops where it would repeat.
TEST_F(Playlists, APlaylistNamingItselfOrALoopEnds) {
  files.bytes("self.m3u", "a.wav\nself.m3u\nb.flac\n");
  files.bytes("one.m3u", "a.wav\ntwo.xspf\n");
  files.bytes("two.xspf", "<?xml version=\"1.0\"?><playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                          "<track><location>b.flac</location></track>"
                          "<track><location>one.m3u</location></track></trackList></playlist>");
  // A folder and a playlist named twice, not in a loop, are read each time.
  files.bytes("outer.m3u", "one.m3u\nsub\none.m3u\n");
  std::vector<std::string> found;
  EXPECT_EQ(expand(files.path("self.m3u"), found), "");
  EXPECT_EQ(found, paths({"a.wav", "b.flac"}));
  EXPECT_EQ(logged, "OF_WARNING: playlist " + files.path("self.m3u") + ", line 2: " + files.path("self.m3u") +
                        ": a playlist that names itself; skipped\n");
  found.clear();
  EXPECT_EQ(expand(files.path("outer.m3u"), found), "");
  // Traced: one.m3u gives a.wav, then two.xspf gives b.flac and drops its one.m3u; sub gives its
  // three files in the order shown; the second one.m3u again gives a.wav and b.flac, seven paths
  // in all.
  EXPECT_EQ(found, paths({"a.wav", "b.flac", "sub/100%.wav", "sub/c d.mp3", "sub/é.ogg", "a.wav", "b.flac"}));
}
