// The program installed under a fresh prefix, as a desktop and a user meet it: the files the
// desktop reads pass their validators, the manual page and the shell completion name every
// option, and the program runs from any folder with no search path set and no source tree, its
// libraries and its demo track found from where it is installed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/pulse_server.h"
#include "support/sound_files.h"
#include "support/strand_pictures.h"
#include "support/x_session.h"

namespace {
using namespace std::chrono_literals;

struct Result {
  int status = -1;
  std::string output;  // standard output and error together
};

Result shell(const std::string& command) {
  Result r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The options `lumetra --help` lists, without their dashes.
std::set<std::string> helpOptions(const std::string& program) {
  const std::string help = shell("'" + program + "' --help").output;
  std::set<std::string> options;
  const std::regex option("(^|\\s)--([a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
    options.insert((*it)[2]);
  return options;
}

// The build installed under a prefix of its own (in a folder that holds the test's files too),
// removed with it.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(files.dir.empty());
    const Result install = shell("cmake --install '" LUMETRA_BUILD_DIR "' --prefix '" + prefix + "'");
    ASSERT_EQ(install.status, 0) << install.output;
  }

  SoundFiles files;
  const std::string prefix = files.path("prefix");
  const std::string program = prefix + "/bin/lumetra";
};

TEST_F(Installed, DesktopEntryCatalogueEntryAndManualPagePassTheirValidators) {
  const Result desktop = shell("desktop-file-validate '" + prefix + "/share/applications/lumetra.desktop'");
  EXPECT_EQ(desktop.status, 0) << desktop.output;
  EXPECT_EQ(desktop.output, "");
  const Result catalogue =
      shell("appstreamcli validate --no-net --pedantic '" + prefix + "/share/metainfo/org.lumetra.lumetra.metainfo.xml'");
  EXPECT_EQ(catalogue.status, 0) << catalogue.output;
  EXPECT_EQ(catalogue.output.find("W:"), std::string::npos) << catalogue.output;
  EXPECT_NE(readFile(prefix + "/share/metainfo/org.lumetra.lumetra.metainfo.xml")
                .find("<release version=\"" LUMETRA_VERSION "\""),
            std::string::npos);
  // man writes its warnings on standard error, the page (left out) on standard output.
  const Result manual = shell("{ man --warnings -l '" + prefix + "/share/man/man1/lumetra.1' 2>&1 >/dev/null; }");
  EXPECT_EQ(manual.status, 0) << manual.output;
  EXPECT_EQ(manual.output, "");
}

TEST_F(Installed, IconsAreThereAtEverySize) {
  for (const int size : {48, 128, 256}) {
    const std::string side = std::to_string(size);
    const std::string png = readFile(prefix + "/share/icons/hicolor/" + side + "x" + side + "/apps/lumetra.png");
    ASSERT_GE(png.size(), 24u) << size;
    EXPECT_EQ(png.compare(1, 3, "PNG"), 0);
    // The header's width and height, big-endian at bytes 16 and 20.
    const auto word = [&](size_t at) {
      return static_cast<int>(static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
                              static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(word(16), size);
    EXPECT_EQ(word(20), size);
  }
  const std::string svg = readFile(prefix + "/share/icons/hicolor/scalable/apps/lumetra.svg");
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_NE(svg.find("<polyline"), std::string::npos);
}

TEST_F(Installed, ManualPageAndCompletionNameEveryOptionOfTheHelp) {
  const std::set<std::string> options = helpOptions(program);
  ASSERT_GT(options.size(), 10u);
  const std::string manual = readFile(prefix + "/share/man/man1/lumetra.1");
  // The completion asks the installed program for its options, as bash-completion loads it.
  const Result completion = shell(
      "PATH='" + prefix + "/bin':$PATH bash -c 'source /usr/share/bash-completion/bash_completion && source \"" +
      prefix +
      "/share/bash-completion/completions/lumetra\" && COMP_WORDS=(lumetra --) COMP_CWORD=1 COMP_LINE=\"lumetra --\" "
      "COMP_POINT=10 && _lumetra lumetra -- lumetra && printf \"%s\\n\" \"${COMPREPLY[@]}\"'");
  ASSERT_EQ(completion.status, 0) << completion.output;
  for (const std::string& option : options) {
    // In roff every dash is written \-; the name ends where no letter or dash follows.
    std::string roff = R"(\\-\\-)";
    for (const char c : option) roff += c == '-' ? std::string(R"(\\-)") : std::string(1, c);
    EXPECT_TRUE(std::regex_search(manual, std::regex(roff + R"((?![a-z]|\\-))")))
        << "the manual page does not name --" << option;
    EXPECT_NE(completion.output.find("--" + option + "\n"), std::string::npos) << "no completion for --" << option;
  }
}

TEST_F(Installed, RendersFromAnotherFolderWithTheLibrariesInstalledBesideIt) {
  files.sine("tone.flac", 440, 44100, 2, 44100, 0.3);
  // The loader's log of the files it maps names the library it used.
  ChildProcess render("/usr/bin/env", files.dir,
                      {},
                      {"-u", "LD_LIBRARY_PATH", "LD_DEBUG=files", program, "--render", "out.mp4", "--duration", "0.5",
                       "--fps", "10", "--size", "64x64", "tone.flac"},
                      true);
  ASSERT_EQ(render.waitForExit(120s), 0) << render.errors();
  EXPECT_GT(readFile(files.path("out.mp4")).size(), 1000u);
  const std::string loaded = render.errors();
  EXPECT_NE(loaded.find("file=" + prefix + "/bin/../lib/lumetra/liblumetra_video.so"), std::string::npos)
      << loaded.substr(0, 4000);
  EXPECT_EQ(loaded.find(LUMETRA_BUILD_DIR "/framework"), std::string::npos) << "a library of the build was loaded";
}

TEST_F(Installed, PlaysItsDemoTrackWhereThereIsNoDataFolder) {
  PulseServer server;
  ASSERT_TRUE(server.ok()) << "PulseAudio did not start";
  XSession x;
  ASSERT_TRUE(x.ok());
  const std::string folder = files.path("elsewhere");
  ASSERT_EQ(shell("mkdir '" + folder + "'").status, 0);
  ChildProcess lumetra(program, folder, {x.environment(), "PULSE_SERVER=" + server.address()});
  ASSERT_NE(x.waitForWindow(20s), 0u);
  // The demo track's loud beats lift strands to the top; without music they would stay at rest.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  size_t glow = 0;
  while ((glow = glowAtTheTop(x.grab())) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_GT(glow, 0u) << lumetra.output();
  EXPECT_EQ(lumetra.output().find("OF_ERROR"), std::string::npos) << lumetra.output();
}
}  // namespace
