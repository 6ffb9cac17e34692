// The visualiser's command line, run as the real program: bad arguments, help and version, a
// playlist of files and folders, and the seed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;

struct BadArguments {
  std::vector<std::string> args;
  std::string line;                      // what standard error says, after "lumetra: "
  std::string pulseServer = "unix:/nonexistent";  // PULSE_SERVER: no sound server by default
};

// Runs the program to its end in folder; no display is reachable, so only a run that stops
// before opening a window can give the expected status.
ChildProcess runWithoutDisplay(const std::string& folder, const std::vector<std::string>& args,
                               const std::string& pulseServer = "unix:/nonexistent") {
  return ChildProcess(LUMETRA_PROGRAM, folder,
                      {"DISPLAY=:none", "LUMETRA_AUDIO_OUTPUT=null", "PULSE_SERVER=" + pulseServer}, args, true);
}

// Counts RGB triples with red above 150 and green below 60. Blue is not looked at, so (200, 40,
// 255) counts as red.
size_t redPixels(const std::vector<uint8_t>& rgb) {
  size_t red = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) red += rgb[i] > 150 && rgb[i + 1] < 60;
  return red;
}

// The screen once the strands are drawn (a loaded machine may take a while to show them).
std::vector<uint8_t> grabWhenDrawn(const XSession& x) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Polls the screen every 100 ms until at least 10000 red pixels show or 30 s pass. After the
  // deadline the grab is returned anyway, so callers check the red count themselves.
  while (redPixels(x.grab()) < 10000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  // A further pause follows before the grab that is returned; the loop's last grab is not the one
  // handed back.
  std::this_thread::sleep_for(300ms);
  return x.grab();
}
}  // namespace

TEST(CommandLine, EachBadArgumentGetsOneLineAndStatusTwoBeforeAnyWindow) {
  SoundFiles files;
  // 4800 frames at 48000 Hz: a tenth of a second of tone.
  const std::string tone = files.sine("tone.wav", 440, 48000, 2, 4800);
  const std::string folder = files.path("no-music");
  // The folder holds only a text file and a hidden .wav, so the "no audio files in the folder"
  // case shows that both kinds are left out.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  files.bytes("no-music/notes.txt", "not music");
  files.bytes("no-music/.hidden.wav", files.read(tone));
  const std::string locked = files.bytes("locked.wav", files.read(tone));
  // Mode 0 makes the file unreadable only for a non-root user, which is why its case is added
  // conditionally below.
  chmod(locked.c_str(), 0);

  // The server's address goes only to the cases that give it. Those cases must reach a real server
  // and still be told the source does not exist.
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";

  // Examples: "--s" is a prefix of five options, so it is ambiguous. 4294967296 is 2^32, one past
  // the largest seed. "--delay=-1" shows that a value joined with "=" is range-checked the same
  // way as a separate one.
  std::vector<BadArguments> cases = {
      {{"--bogus"}, "--bogus: unknown option"},
      {{"-x"}, "-x: unknown option"},
      {{"--s"}, "--s: ambiguous (--shuffle, --seed, --size, --smooth, --shader)"},
      {{"--loop=yes"}, "--loop: takes no value"},
      {{"--seed"}, "--seed: needs a value"},
      {{"--seed", "12x"}, "--seed: '12x' is not a whole number"},
      {{"--seed", "4294967296"}, "--seed: 4294967296 is out of range (0 to 4294967295)"},
      {{"--delay", "2001"}, "--delay: 2001 is out of range (0 to 2000)"},
      {{"--delay=-1"}, "--delay: -1 is out of range (0 to 2000)"},
      {{"--size", "800"}, "--size: '800' is not a size like 1280x720"},
      {{"--size", "640x480x2"}, "--size: '640x480x2' is not a size like 1280x720"},
      {{"--size", "9000x600"}, "--size: 9000x600 is out of range (16 to 8192 each way)"},
      {{"--listen="}, "--listen: the source name is empty"},
      {{"--bands", "cubic"}, "--bands: 'cubic' is not a kind of bands (linear or log)"},
      {{"--background", "nope.png"}, "--background: 'nope.png' is neither cover, none nor a picture file"},
      {{"--smooth", "10001"}, "--smooth: 10001 is out of range (0 to 10000)"},
      {{"--pulse=yes"}, "--pulse: takes no value"},
      {{"--render", "out.mp4", "--fps", "0", tone}, "--fps: 0 is out of range (1 to 240)"},
      {{"--render", "out.mp4", "--quality", "52", tone}, "--quality: 52 is out of range (0 to 51)"},
      {{"--render", "out.mp4", "--duration", "0", tone},
       "--duration: 0 is out of range (above 0, up to 86400)"},
      {{"--render", "out.mp4", "--duration", "ten", tone}, "--duration: 'ten' is not a number of seconds"},
      {{"missing.mp3"}, "missing.mp3: no such file or folder"},
      {{tone, folder}, folder + ": no audio files in the folder"},
      {{"--render", "out.mp4"}, "--render: needs MUSIC to render"},
      {{"--render", "out.mp4", "--listen"}, "--render: cannot be used with --listen"},
      {{"--listen", tone}, "--listen: plays no music: give either MUSIC or --listen"},
      {{"--listen", "--shuffle"}, "--shuffle: there is no playlist while listening"},
      {{"--listen", "--keep-open"}, "--keep-open: there is no playlist while listening"},
      {{"--listen", "--volume", "50"}, "--volume: nothing plays while listening"},
      {{"--volume", "101"}, "--volume: 101 is out of range (0 to 100)"},
      {{"--volume=-5"}, "--volume: -5 is out of range (0 to 100)"},
      {{"--render", "out.mp4", "--keep-open", tone},
       "--keep-open: does not apply to --render (a video ends with its music)"},
      {{"--listen"}, "--listen: cannot listen to the default output's monitor: no PulseAudio server answers"},
      {{"--listen=mic"}, "--listen: cannot listen to the default input: no PulseAudio server answers"},
      {{"--listen=nosuchsource"}, "--listen: cannot listen to nosuchsource: no such source", server.address()},
      {{"--listen=test_null"}, "--listen: cannot listen to test_null: no such source", server.address()},
      {{"--check", "--listen=nosuchsource"}, "--listen: cannot listen to nosuchsource: no such source",
       server.address()},
      {{"--check", "--volume", "x", tone}, "--volume: 'x' is not a whole number"},
      {{"--duration", "5", tone}, "--duration: only goes with --render"},
      {{"--overwrite", tone}, "--overwrite: only goes with --render"},
      {{"--caption", tone}, "--caption: only goes with --render"},
      {{"--render", "out.mp4", "--loop", tone}, "--loop: with --render needs --duration to end"},
      {{"--render", "out.mp4", "--delay", "100", tone},
       "--delay: does not apply to --render (a video is in sync)"},
  };
  if (geteuid() != 0) cases.push_back({{locked}, locked + ": not readable"});  // root reads anything

  for (const BadArguments& c : cases) {
    std::string shown;
    // Joins the arguments with trailing spaces, only to name the case in failure messages.
    for (const std::string& a : c.args) shown += a + " ";
    ChildProcess program = runWithoutDisplay(files.dir, c.args, c.pulseServer);
    // Status 2 within 20 s. Any run that got as far as opening a window would fail here, since no
    // display can be reached.
    EXPECT_EQ(program.waitForExit(20s), 2) << shown;
    // Exactly one line on standard error, with the program's prefix, and nothing on standard
    // output.
    EXPECT_EQ(program.errors(), "lumetra: " + c.line + "\n") << shown;
    EXPECT_EQ(program.output(), "") << shown;
  }
}

// --check answers as the run itself would: what a render refuses before it has an OpenGL
// context, --check refuses with the same line and status, and neither writes anything.
TEST(CommandLine, CheckRefusesWhatTheRunRefusesWithTheSameLine) {
  SoundFiles files;
  const std::string tone = files.sine("tone.wav", 440, 48000, 2, 4800);
  files.bytes("exists.mp4", "an older video");
  // 4096 bytes of 'x' under a .wav name: a file that exists but holds nothing decodable.
  const std::string noise = files.bytes("noise.wav", std::string(4096, 'x'));
  const BadArguments cases[] = {
      {{"--render", "out.mp4", "--size", "1001x1000", tone}, "picture size must be even numbers from 16 to 8192"},
      {{"--render", "out.avi", tone},
       "out.avi: a video file name must end in .mp4, .mov or .mkv (H.264 and AAC) or .webm (VP9 and Opus)"},
      {{"--render", "exists.mp4", tone}, "exists.mp4: file exists (--overwrite replaces it)"},
      {{"--render", "/proc/out.mp4", tone}, "/proc: cannot write in this folder"},  // even for root
      {{"--render", "out.mp4", noise}, noise + ": no sound in it can be decoded; nothing to render"},
      {{"-"}, "-: streams and URLs are not read, only files and folders"},
      {{"http://example.com/song.mp3"}, "http://example.com/song.mp3: streams and URLs are not read, only files and folders"},
  };
  for (const BadArguments& c : cases) {
    // Each case runs both with and without --check, and both runs must give the same status and
    // line.
    for (const bool check : {true, false}) {
      std::vector<std::string> args = c.args;
      if (check) args.insert(args.begin(), "--check");
      // Labels the trace with the second argument, or the only one: "-" for {"-"}, "out.mp4" for
      // the render cases.
      SCOPED_TRACE((check ? "--check " : "") + c.args[c.args.size() > 1 ? 1 : 0]);
      ChildProcess program = runWithoutDisplay(files.dir, args);
      EXPECT_EQ(program.waitForExit(60s), 2);
      EXPECT_EQ(program.errors(), "lumetra: " + c.line + "\n");
      EXPECT_EQ(program.output(), "");
      // After every run, refused or checked, out.mp4 must still not exist.
      EXPECT_EQ(access(files.path("out.mp4").c_str(), F_OK), -1) << "nothing written";
      // The older file keeps its bytes even in the case that names it without --overwrite.
      EXPECT_EQ(files.read(files.path("exists.mp4")), "an older video");
    }
  }
  // What the render takes, --check takes, and still writes nothing.
  ChildProcess fine = runWithoutDisplay(files.dir, {"--check", "--render", "out.mp4", "--size", "1000x562", tone});
  // 1000x562 is even both ways and within 16 to 8192, unlike 1001x1000 above, so the check passes
  // with status 0 and no output.
  EXPECT_EQ(fine.waitForExit(60s), 0);
  EXPECT_EQ(fine.output() + fine.errors(), "");
  EXPECT_EQ(access(files.path("out.mp4").c_str(), F_OK), -1);
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZero) {
  SoundFiles files;
  // --help given before an unknown option still exits 0 with the usage text.
  ChildProcess help = runWithoutDisplay(files.dir, {"--help", "--bogus"});
  EXPECT_EQ(help.waitForExit(20s), 0);
  const std::string usage = help.output();
  // rfind with position 0 only matches at the start, so this checks that the usage text begins
  // with this line.
  EXPECT_EQ(usage.rfind("Usage: lumetra [OPTIONS] [MUSIC ...]\n", 0), 0u) << usage;
  for (const char* option : {"--loop", "--shuffle", "--keep-open", "--volume N", "--seed N", "--delay MS", "--size WxH",
                             "--listen[=SOURCE]", "--render OUT", "--fps N", "--duration SECONDS",
                             "--quality N", "--overwrite", "--bands KIND", "--smooth MS", "--check",
                             "--pulse", "--no-osd", "--caption", "--help", "--version", ".mp4", ".mov",
                             ".mkv", ".webm"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(help.errors(), "");

  // Arguments that are fine: --check says nothing and opens no window.
  const std::string tone = files.sine("tone.wav", 440, 48000, 2, 4800);
  // Needed for the --listen check below. "test_null" alone is refused as no such source in the
  // bad-argument test, while its ".monitor" is accepted here.
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--check", "tone.wav"},
                                               {"--check", "--listen=test_null.monitor"}}) {
    ChildProcess check = runWithoutDisplay(files.dir, args, server.address());
    EXPECT_EQ(check.waitForExit(20s), 0) << args[1];
    EXPECT_EQ(check.output() + check.errors(), "") << args[1];
  }

  ChildProcess version = runWithoutDisplay(files.dir, {"--version"});
  EXPECT_EQ(version.waitForExit(20s), 0);
  // LUMETRA_VERSION is joined to the literal at compile time, so the check follows whatever
  // version the program was built with.
  EXPECT_EQ(version.output(), "lumetra " LUMETRA_VERSION "\n");
}

TEST(CommandLine, FilesAndFoldersPlayInOrderAndAnUndecodableFileIsSkipped) {
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  // music/ holds "01 first", a subfolder "2 second" and "10 third": natural order puts the
  // subfolder between them. Hidden and non-audio files are left out.
  for (const char* folder : {"music", "music/2 second"}) ASSERT_EQ(mkdir(files.path(folder).c_str(), 0755), 0);
  // 44100 × 3 / 2 samples at 44100 Hz: one and a half seconds per track.
  files.sine("music/01 first.wav", 1000, 44100, 2, 44100 * 3 / 2);
  files.sine("music/2 second/inner.flac", 2000, 44100, 2, 44100 * 3 / 2);
  files.sine("music/10 third.ogg", 3000, 44100, 2, 44100 * 3 / 2);
  files.bytes("music/.hidden.wav", files.read(files.path("music/01 first.wav")));
  files.bytes("music/cover.jpg", "not music");
  // A file that starts like a WAV but has no sound in it. It is skipped during play, not refused
  // up front.
  const std::string broken = files.bytes("broken.wav", "RIFF but not a sound");
  files.sine("last.wav", 1000, 44100, 2, 44100 * 3 / 2);

  ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"},
                       {"music", "broken.wav", "last.wav"});
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u);
  std::vector<std::string> titles;
  const auto deadline = std::chrono::steady_clock::now() + 40s;
  // Records each new title as it changes, until four are seen or 40 s pass. Repeated readings of
  // the same title are dropped.
  while (std::chrono::steady_clock::now() < deadline && titles.size() < 4) {
    const std::string title = x.title(window);
    if (!title.empty() && (titles.empty() || titles.back() != title)) titles.push_back(title);
    std::this_thread::sleep_for(20ms);
  }
  // Untagged tracks are titled by file name. The broken file never gets a title, and the
  // subfolder's track comes between "01" and "10".
  EXPECT_EQ(titles, (std::vector<std::string>{"01 first.wav", "inner.flac", "10 third.ogg", "last.wav"}));
  x.xdotool("mousemove 500 500 key Escape");
  EXPECT_EQ(program.waitForExit(10s), 0);
  // The skipped file is reported as one line on standard output, and the run still ends with
  // status 0.
  EXPECT_EQ(program.output(), "OF_ERROR: ofSoundPlayer: Could not load sound file " + broken + "\n");
}

TEST(CommandLine, TheSameSeedDrawsTheSamePicture) {
  SoundFiles files;
  // Twenty seconds at amplitude 0, so the picture depends on the seed and not on any sound.
  files.sine("silence.wav", 1000, 44100, 2, 44100 * 20, 0);
  std::vector<std::vector<uint8_t>> pictures;
  // Each run gets its own X session, so the two screens are grabbed under the same conditions.
  for (int run = 0; run < 2; ++run) {
    XSession x;
    ASSERT_TRUE(x.ok());
    ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"},
                         {"--seed", "20261217", "silence.wav"});
    ASSERT_NE(x.waitForWindow(20s), 0u);
    pictures.push_back(grabWhenDrawn(x));
    x.xdotool("mousemove 500 500 key Escape");
    EXPECT_EQ(program.waitForExit(10s), 0);
  }
  // Without drawn strands, two identical black screens would pass the comparison below.
  EXPECT_GT(redPixels(pictures[0]), 10000u) << "the strands are drawn";
  size_t differing = 0;
  // A pixel counts as different if any of its three channels differs. Not one may differ.
  for (size_t i = 0; i < pictures[0].size(); i += 3) {
    differing += pictures[0][i] != pictures[1][i] || pictures[0][i + 1] != pictures[1][i + 1] ||
                 pictures[0][i + 2] != pictures[1][i + 2];
  }
  EXPECT_EQ(differing, 0u);
}

TEST(CommandLine, TheTitleNamesTheTrackAndItsArtistFromTheTags) {
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  files.sine("tone.wav", 440, 44100, 2, 44100 * 20, 0.1);
  // Tags with non-ASCII letters, written by FFmpeg into a FLAC copy of the tone.
  ASSERT_EQ(std::system(("cd '" + files.dir + "' && ffmpeg -v error -i tone.wav -metadata title='Café Noir' " +
                         "-metadata artist='Ærø Band' tagged.flac")
                            .c_str()),
            0);
  ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"}, {"tagged.flac"});
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (x.utf8Title(window).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  // Title and artist are joined by an em dash (U+2014).
  EXPECT_EQ(x.utf8Title(window), "Café Noir \u2014 Ærø Band");
  // The older name properties are in X's encodings, not UTF-8 bytes labelled Latin-1: read as
  // text they are the title, but for the dash, which the program's C locale cannot encode.
  EXPECT_EQ(x.textProperty(window, XA_WM_NAME), "Café Noir ? Ærø Band");
  EXPECT_EQ(x.textProperty(window, XA_WM_ICON_NAME), "Café Noir ? Ærø Band");
  x.xdotool("mousemove 500 500 key Escape");
  EXPECT_EQ(program.waitForExit(10s), 0);
}

TEST(CommandLine, AFolderOfM4aFilesPlaysWithTheirTags) {
  // AAC and ALAC in M4A, the only files of the folder: decoded through FFmpeg.
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  ASSERT_EQ(mkdir(files.path("phone").c_str(), 0755), 0);
  files.sine("tone.wav", 440, 44100, 2, 44100 * 2, 0.1);
  // One AAC and one ALAC file, both with artist Band and each with its own title, so both decoders
  // are exercised.
  for (const char* options : {"-c:a aac -metadata title=First phone/1.m4a", "-c:a alac -metadata title=Second phone/2.m4a"})
    ASSERT_EQ(std::system(("cd '" + files.dir + "' && ffmpeg -v error -i tone.wav -metadata artist=Band " + options).c_str()),
              0);
  ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"}, {"phone"});
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u);
  std::vector<std::string> titles;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && titles.size() < 2) {
    const std::string title = x.utf8Title(window);
    if (!title.empty() && (titles.empty() || titles.back() != title)) titles.push_back(title);
    std::this_thread::sleep_for(20ms);
  }
  // Both tracks play in file order, titled from their tags.
  EXPECT_EQ(titles, (std::vector<std::string>{"First \u2014 Band", "Second \u2014 Band"}));
  x.xdotool("mousemove 500 500 key Escape");
  EXPECT_EQ(program.waitForExit(10s), 0);
  EXPECT_EQ(program.output(), "");
}

// The video encoder and FFmpeg's libraries are loaded only to write a video: they would add
// about a hundred libraries to every start.
TEST(CommandLine, PlayingLoadsNoneOfTheVideoLibraries) {
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  files.sine("tone.wav", 440, 44100, 2, 44100 * 20, 0.1);
  ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"}, {"tone.wav"});
  ASSERT_NE(x.waitForWindow(20s), 0u);
  // Waits until the strands are drawn, so that the libraries a running player uses are already
  // mapped.
  grabWhenDrawn(x);
  const std::string maps = files.read("/proc/" + std::to_string(program.pid()) + "/maps");
  // libGL must be present; this shows the maps file was read at all before any absence is trusted.
  EXPECT_NE(maps.find("libGL"), std::string::npos) << "the maps are read";
  for (const char* library : {"liblumetra_video", "liblumetra_audio", "libavcodec", "libavformat", "libx264"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  x.xdotool("mousemove 500 500 key Escape");
  EXPECT_EQ(program.waitForExit(10s), 0);
}

TEST(CommandLine, MusicNamedEndsTheProgramAfterTheLastTrackUnlessKeptOpen) {
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  files.sine("one.wav", 440, 44100, 2, 44100);
  files.sine("two.flac", 880, 44100, 2, 44100);
  // Timed from before the start, so the check below measures the whole run.
  const auto started = std::chrono::steady_clock::now();
  ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"},
                       {"one.wav", "two.flac"}, true);
  // Two one-second tracks (44100 samples at 44100 Hz). With no --keep-open the program must end on
  // its own after the second.
  EXPECT_EQ(program.waitForExit(30s), 0) << "the program ends by itself";
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2s) << "after both tracks";
  EXPECT_EQ(program.output(), "");
  EXPECT_EQ(program.errors(), "");

  ChildProcess kept(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"},
                    {"--keep-open", "one.wav"}, true);
  const Window window = x.waitForWindow(20s);
  ASSERT_NE(window, 0u);
  // After 4 s the one-second track is over, and waitForExit's -1 is taken as the program still
  // running.
  EXPECT_EQ(kept.waitForExit(4s), -1) << "still open after the track";
  x.xdotool("mousemove 500 500 key Escape");
  EXPECT_EQ(kept.waitForExit(10s), 0);
}

TEST(CommandLine, APlaylistOfWhichNothingPlaysEndsWithStatusOne) {
  XSession x;
  ASSERT_TRUE(x.ok());
  SoundFiles files;
  const std::string first = files.bytes("first.wav", "RIFF but not a sound");
  const std::string second = files.bytes("second.mp3", std::string(4000, 'x'));
  // The second set adds --loop and --keep-open, which still must not keep a playlist of which
  // nothing plays running.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"first.wav", "second.mp3"},
                                               {"--loop", "--keep-open", "first.wav", "second.mp3"}}) {
    ChildProcess program(LUMETRA_PROGRAM, files.dir, {x.environment(), "LUMETRA_AUDIO_OUTPUT=null"}, args, true);
    EXPECT_EQ(program.waitForExit(30s), 1) << args[0];
    // One summary line on standard error. The per-file load errors go to standard output, in
    // playlist order.
    EXPECT_EQ(program.errors(), "lumetra: not one track of the playlist could be played\n");
    EXPECT_EQ(program.output(), "OF_ERROR: ofSoundPlayer: Could not load sound file " + first +
                                    "\nOF_ERROR: ofSoundPlayer: Could not load sound file " + second + "\n");
  }
}
