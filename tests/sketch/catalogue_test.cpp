// A catalogue made into videos (lumetra --render-each): one video per track, named after its
// file, each the same bytes as the track rendered alone; interrupted runs leave no partial video
// and resume; a failing track is named and the rest go on; the playlist printed for other tools
// (--list, --list0); and the fan-out with GNU parallel, on this machine and through ssh to an
// sshd the test starts on a free port with keys made for it. No display is used.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "support/process.h"
#include "support/sound_files.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Small and few frames, so that each video takes a fraction of a second.
const std::vector<std::string> SMALL = {"--fps", "10", "--size", "64x64", "--seed", "7"};

class Catalogue : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"m/A", "m/B", "out"}) fs::create_directories(files.path(folder));
    a1 = files.sine("m/A/01.wav", 440, 48000, 2, 48000);
    a2 = files.sine("m/A/02.wav", 880, 44100, 2, 22050);
    b1 = files.sine("m/B/01.wav", 660, 48000, 2, 36000);
  }

  // Runs a command in the test's folder, with no display; returns the exit status.
  int run(const std::string& program, std::vector<std::string> args) {
    child = std::make_unique<ChildProcess>(program, files.dir, std::vector<std::string>{"DISPLAY"}, args, true);
    return child->waitForExit(180s);
  }
  int lumetra(std::vector<std::string> args, bool small = true) {
    if (small) args.insert(args.begin(), SMALL.begin(), SMALL.end());
    return run(LUMETRA_PROGRAM, args);
  }
  int shell(const std::string& script) { return run("/bin/bash", {"-c", script}); }

  std::string lastLine() const {
    std::string errors = child->errors();
    while (!errors.empty() && errors.back() == '\n') errors.pop_back();
    return errors.substr(errors.rfind('\n') + 1);
  }
  std::vector<std::string> folder(const std::string& name) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(files.path(name))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The bytes of a render of the one track alone, as --render makes it.
  std::string renderedAlone(const std::string& track) {
    const std::string out = files.path("alone.mp4");
    EXPECT_EQ(lumetra({"--overwrite", "--render", out, track}), 0) << child->errors();
    return files.read(out);
  }

  SoundFiles files;
  std::string a1, a2, b1;
  std::unique_ptr<ChildProcess> child;
};

TEST_F(Catalogue, EveryTrackGetsItsVideoTheSameAsRenderedAloneAndARunResumes) {
  const std::string broken = files.bytes("m/B/03.mp3", "not music");
  ASSERT_EQ(lumetra({"--render-each", "out", "m"}), 1) << child->errors();
  const std::string errors = child->errors();
  EXPECT_NE(errors.find(broken + ": no video made\n"), std::string::npos) << errors;
  EXPECT_EQ(lastLine(), "lumetra: 3 videos made, 0 already there, 1 failed");
  // Two 01.wav: each gets its folder's name; no temporary file is left.
  EXPECT_EQ(folder("out"), (std::vector<std::string>{"02.mp4", "A - 01.mp4", "B - 01.mp4"}));
  EXPECT_EQ(files.read(files.path("out/02.mp4")), renderedAlone(a2));
  EXPECT_EQ(files.read(files.path("out/B - 01.mp4")), renderedAlone(b1));

  ASSERT_EQ(lumetra({"--render-each", "out", "m/A", "m/B/01.wav"}), 0) << child->errors();
  EXPECT_NE(child->errors().find("out/02.mp4: already there, skipped\n"), std::string::npos) << child->errors();
  EXPECT_EQ(lastLine(), "lumetra: 0 videos made, 3 already there, 0 failed");
  ASSERT_EQ(lumetra({"--render-each", "out", "--overwrite", "m/A/02.wav"}), 0) << child->errors();
  EXPECT_EQ(lastLine(), "lumetra: 1 video made, 0 already there, 0 failed");
  ASSERT_EQ(lumetra({"--render-each", "out", "--container", "mkv", "m/A/02.wav"}), 0) << child->errors();
  EXPECT_EQ(folder("out"), (std::vector<std::string>{"02.mkv", "02.mp4", "A - 01.mp4", "B - 01.mp4"}));
}

TEST_F(Catalogue, BalancedIsTheDefaultPresetAndTheOthersEncodeOtherwise) {
  std::string videos[4];
  const char* presets[] = {nullptr, "balanced", "fast", "small"};
  for (int i = 0; i < 4; ++i) {
    std::vector<std::string> args = {"--render", "p.mp4", "--overwrite", a1};
    if (presets[i]) args.insert(args.end(), {"--preset", presets[i]});
    ASSERT_EQ(lumetra(args), 0) << child->errors();
    videos[i] = files.read(files.path("p.mp4"));
  }
  EXPECT_EQ(videos[0], videos[1]);
  EXPECT_NE(videos[2], videos[1]);
  EXPECT_NE(videos[3], videos[1]);
}

TEST_F(Catalogue, SigtermLeavesNoPartialVideoAndTheNextRunRendersTheRest) {
  // 01 renders quickly; 02 is long enough to be stopped while it is written.
  files.sine("m/B/02.wav", 330, 48000, 2, 48000 * 60);
  child = std::make_unique<ChildProcess>(LUMETRA_PROGRAM, files.dir, std::vector<std::string>{"DISPLAY"},
                                         std::vector<std::string>{"--fps", "10", "--size", "64x64", "--render-each",
                                                                  "out", "m/B"},
                                         true);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!fs::exists(files.path("out/.02.part.mp4")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(files.path("out/01.mp4"))) << child->errors();
  kill(child->pid(), SIGTERM);
  EXPECT_EQ(child->waitForExit(60s), 143) << child->errors();
  EXPECT_EQ(folder("out"), std::vector<std::string>{"01.mp4"}) << child->errors();
  EXPECT_EQ(lastLine(), "lumetra: interrupted: 1 video made, 1 not made");

  ASSERT_EQ(lumetra({"--render-each", "out", "--duration", "0.5", "m/B"}), 0) << child->errors();
  EXPECT_EQ(lastLine(), "lumetra: 1 video made, 1 already there, 0 failed");
  EXPECT_EQ(folder("out"), (std::vector<std::string>{"01.mp4", "02.mp4"}));
}

TEST_F(Catalogue, TheListIsThePlayOrder) {
  ASSERT_EQ(lumetra({"--list", "m"}, false), 0) << child->errors();
  EXPECT_EQ(child->output(), "m/A/01.wav\nm/A/02.wav\nm/B/01.wav\n");
  ASSERT_EQ(lumetra({"--list0", b1, "m/A"}, false), 0) << child->errors();
  EXPECT_EQ(child->output(), std::string("m/B/01.wav\0m/A/01.wav\0m/A/02.wav\0", 33));
  // Shuffled by the seed as a run is: the same order every time, that of the playlist code.
  ASSERT_EQ(lumetra({"--list", "--shuffle", "--seed", "11", "m"}, false), 0) << child->errors();
  lumetraOptions options;
  options.music = {"m/A/01.wav", "m/A/02.wav", "m/B/01.wav"};
  options.shuffle = options.seeded = true;
  options.seed = 11;
  std::string expected;
  for (const std::string& track : lumetraPlayOrder(options)) expected += track + "\n";
  EXPECT_EQ(child->output(), expected);
}

TEST(VideoNames, FollowTheFileAndTheFoldersThatTellThemApart) {
  struct Case {
    std::vector<std::string> tracks, names;
  } cases[] = {
      {{"/m/A/01.flac"}, {"01.mp4"}},
      {{"/m/A/01.flac", "/m/A/02 Intro.ogg"}, {"01.mp4", "02 Intro.mp4"}},
      {{"/m/A/01.flac", "/m/B/01.flac", "/m/B/02.flac"}, {"A - 01.mp4", "B - 01.mp4", "02.mp4"}},
      {{"/x/CD1/01.flac", "/y/CD1/01.flac"}, {"x - CD1 - 01.mp4", "y - CD1 - 01.mp4"}},
      {{"/m/A/01.flac", "/m/A/01.mp3"}, {"01.flac.mp4", "01.mp3.mp4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lumetraVideoNames(c.tracks, ".mp4"), c.names);
}

TEST_F(Catalogue, GnuParallelRendersOneTrackAJobTheSameVideos) {
  ASSERT_EQ(lumetra({"--render-each", "out", "m/A"}), 0) << child->errors();
  const std::string args = "--fps 10 --size 64x64 --seed 7";
  ASSERT_EQ(shell(std::string(LUMETRA_PROGRAM) + " --list0 m/A | parallel -0 -j2 " + LUMETRA_PROGRAM + " " + args +
                  " --render-each par/ {}"),
            0)
      << child->errors();
  EXPECT_EQ(folder("par"), (std::vector<std::string>{"01.mp4", "02.mp4"}));
  for (const char* name : {"01.mp4", "02.mp4"})
    EXPECT_EQ(files.read(files.path(std::string("par/") + name)), files.read(files.path(std::string("out/") + name)));
}

// A port no one listens on now.
int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

TEST_F(Catalogue, GnuParallelOverSshTransfersRendersAndReturns) {
  // Its own sshd, on a free port of the loopback, with its own host key and the key of the one
  // user it lets in; the machine's ssh set-up is neither read nor changed. sshd started by root
  // needs its privilege separation folder, which the system's service would make.
  const std::string ssh = files.path("ssh");
  fs::create_directories(ssh);
  for (const char* key : {"host_key", "user_key"})
    SoundFiles::run("ssh-keygen -q -t ed25519 -N '' -f " + ssh + "/" + key);
  fs::copy_file(ssh + "/user_key.pub", ssh + "/authorized_keys");
  const bool madeRunFolder = getuid() == 0 && fs::create_directories("/run/sshd");
  const int port = freePort();
  std::ofstream(ssh + "/sshd_config") << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << ssh
                                      << "/host_key\nAuthorizedKeysFile " << ssh << "/authorized_keys\nPidFile "
                                      << ssh << "/sshd.pid\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                      << "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n";
  std::ofstream(ssh + "/ssh_config") << "Host render-host\n  HostName 127.0.0.1\n  Port " << port << "\n  User "
                                     << getpwuid(getuid())->pw_name << "\n  IdentityFile " << ssh
                                     << "/user_key\n  IdentitiesOnly yes\n  UserKnownHostsFile " << ssh
                                     << "/known_hosts\n  StrictHostKeyChecking accept-new\n  BatchMode yes\n";
  ChildProcess sshd("/usr/sbin/sshd", ssh, {}, {"-f", ssh + "/sshd_config", "-D", "-e"}, true);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (sshd.errors().find("Server listening") == std::string::npos && sshd.running() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);

  // The "other machine" works in a folder of its own: the music is copied there, the videos are
  // made there, brought back, and both are removed there.
  fs::create_directories(files.path("remote"));
  ASSERT_EQ(lumetra({"--render-each", "out", "m/A", "m/B/01.wav"}), 0) << child->errors();
  const int status = shell(std::string(LUMETRA_PROGRAM) + " --list0 m/B m/A/02.wav | parallel -0 -j2 --ssh 'ssh -F " +
                           ssh + "/ssh_config' --sshlogin render-host --workdir " + files.path("remote") +
                           " --transferfile {} --return back/{//}/{/.}.mp4 --cleanup " + LUMETRA_PROGRAM +
                           " --fps 10 --size 64x64 --seed 7 --render-each back/{//} {}");
  kill(sshd.pid(), SIGTERM);
  sshd.waitForExit(30s);
  if (madeRunFolder) fs::remove("/run/sshd");
  ASSERT_EQ(status, 0) << child->errors() << sshd.errors();
  // An output folder per input folder keeps the two 01.wav apart.
  EXPECT_EQ(files.read(files.path("back/m/B/01.mp4")), files.read(files.path("out/B - 01.mp4")));
  EXPECT_EQ(files.read(files.path("back/m/A/02.mp4")), files.read(files.path("out/02.mp4")));
  EXPECT_FALSE(fs::exists(files.path("remote/m/B/01.wav")));
  EXPECT_FALSE(fs::exists(files.path("remote/back/m/B/01.mp4")));
  EXPECT_TRUE(fs::exists(b1));
}
}  // namespace
