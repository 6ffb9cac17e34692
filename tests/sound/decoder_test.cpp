// Sound files are recognised by what they hold: every format under its own name, a .mp3 name or
// no extension loads with its length and plays its tone; files that only look like sound give the
// player's error line; tags give the title and artist.
#include <gtest/gtest.h>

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

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// The WAV file converted by ffmpeg; the format follows the output's extension.
std::string ffmpeg(const SoundFiles& files, const std::string& wav, const std::string& name,
                   const std::string& options) {
  const std::string out = files.path(name);
  SoundFiles::run("ffmpeg -nostdin -v error -y -i '" + wav + "' " + options + " '" + out + "'");
  return out;
}

// Tones of one second at 1500 Hz (spectrum bin 8 of 128).
constexpr double toneHz = 1500;
constexpr int toneBin = 8;
}  // namespace

class Decoder : public SteppedSound {
 protected:
  // The tone, made in every format the README names.
  struct Format {
    std::string name;
    std::string file;
    unsigned slack;  // frames the codec may round the length by
  };
  std::vector<Format> formats() {
    const std::string wav = files.sine("tone.wav", toneHz, 44100, 2, 44100);
    return {
        {"WAV", wav, 0},
        {"FLAC", files.sine("tone.flac", toneHz, 44100, 2, 44100), 0},
        {"Ogg Vorbis", files.sine("tone.ogg", toneHz, 44100, 2, 44100), 0},
        // Opus decodes at 48000 Hz and codes 20 ms frames.
        {"Opus", ffmpeg(files, wav, "tone.opus", "-c:a libopus -b:a 96k"), 960},
        {"AIFF", files.sine("tone.aiff", toneHz, 44100, 2, 44100), 0},
        {"MP3", files.mp3("tone.mp3", wav, "-b 128"), 0},
    };
  }

  // Copies a file under another name in the test folder.
  std::string copy(const std::string& from, const std::string& name) {
    const std::string to = files.path(name);
    SoundFiles::run("cp '" + from + "' '" + to + "'");
    return to;
  }
};

TEST_F(Decoder, EveryFormatLoadsWhateverItsNameAndPlaysItsTone) {
  int n = 0;
  for (const Format& f : formats()) {
    ++n;
    const std::string names[] = {f.file, copy(f.file, "as-mp3-" + std::to_string(n) + ".mp3"),
                                 copy(f.file, "bare" + std::to_string(n)),
                                 copy(f.file, "UPPER" + std::to_string(n) + ".MP3")};
    for (const std::string& name : names) {
      for (bool streamed : {false, true}) {
        SCOPED_TRACE(f.name + " as " + name + (streamed ? ", streamed" : ""));
        ofSoundPlayer p;
        EXPECT_EQ(captured([&] { p.loadFile(name, streamed); }), "");
        ASSERT_TRUE(p.loaded);
        float rate = 0;
        ASSERT_EQ(ofAudioSoundGetRate(p.sound, &rate), OF_AUDIO_OK);
        const long expected = static_cast<long>(rate);  // one second
        EXPECT_NEAR(static_cast<long>(p.lengthSamples), expected, static_cast<long>(f.slack));
        p.play();
        step(16384);
        const std::vector<float> spectrum = raw(128);
        EXPECT_EQ(loudestBin(spectrum), static_cast<size_t>(toneBin));
        EXPECT_GT(spectrum[toneBin], 0.2f);
      }
    }
  }
}

TEST_F(Decoder, FilesThatOnlyLookLikeSoundGiveTheErrorLine) {
  // A RIFF/WAVE header followed by noise: the magic bytes send it to libsndfile, which finds no
  // format chunk; it is never taken for MPEG audio, not even under a .mp3 name.
  const std::string riff = std::string("RIFF\x24\x4e\x00\x00WAVE", 12) + randomBytes(20000, 7);
  // A FLAC marker followed by noise, likewise.
  const std::string flac = "fLaC" + randomBytes(20000, 8);
  const std::string cases[] = {
      files.bytes("noise.wav", riff),  files.bytes("noise-wav.mp3", riff),
      files.bytes("noise-wav", riff),  files.bytes("noise-flac.mp3", flac),
      files.bytes("random.wav", randomBytes(20000, 9)),
      files.bytes("random", randomBytes(20000, 10)),
  };
  for (const std::string& file : cases) {
    for (bool streamed : {false, true}) {
      ofSoundPlayer p;
      EXPECT_EQ(captured([&] { p.loadFile(file, streamed); }),
                "OF_ERROR: ofSoundPlayer: Could not load sound file " + file + "\n");
      EXPECT_FALSE(p.loaded) << file;
    }
  }
}

TEST_F(Decoder, AnId3TagInFrontOfAContainerLeavesItToItsFormat) {
  // Some taggers put an ID3v2 tag in front of FLAC or WAV files: what follows the tag decides.
  const std::string wav = files.sine("tone.wav", toneHz, 44100, 1, 22050);
  std::string tag("ID3\x03\x00\x00\x00\x00\x00\x14", 10);
  tag += std::string("TIT2\x00\x00\x00\x06\x00\x00\x00Title", 15) + std::string(5, '\0');
  for (const char* name : {"tagged-wav.mp3", "tagged-wav"}) {
    ofSoundPlayer p;
    const std::string file = files.bytes(name, tag + files.read(wav));
    EXPECT_EQ(captured([&] { p.loadFile(file, false); }), "") << name;
    ASSERT_TRUE(p.loaded) << name;
    EXPECT_EQ(p.lengthSamples, 22050u) << name;
  }
}

TEST_F(Decoder, TitleAndArtistComeFromTheTags) {
  const std::string wav = files.sine("tone.wav", toneHz, 44100, 2, 22050);
  const std::string tags = "-metadata title='Café Noir' -metadata artist='Ærø Band'";
  struct Case {
    std::string file, title, artist;
  } cases[] = {
      {ffmpeg(files, wav, "t.mp3", "-c:a libmp3lame " + tags), "Café Noir", "Ærø Band"},
      {ffmpeg(files, wav, "t.flac", tags), "Café Noir", "Ærø Band"},
      {ffmpeg(files, wav, "t.ogg", "-c:a libvorbis " + tags), "Café Noir", "Ærø Band"},
      {ffmpeg(files, wav, "t.opus", "-c:a libopus " + tags), "Café Noir", "Ærø Band"},
      {ffmpeg(files, wav, "t.wav", tags), "Café Noir", "Ærø Band"},
      // AIFF names the artist its author.
      {ffmpeg(files, wav, "t.aiff", "-metadata title='Café Noir' -metadata author='Ærø Band'"),
       "Café Noir", "Ærø Band"},
      // ID3v1 only: fixed Latin-1 fields padded with spaces or NULs.
      {files.mp3("v1.mp3", wav, "-b 128 --id3v1-only --tt 'Old Song' --ta 'Old Band'"), "Old Song",
       "Old Band"},
      {files.mp3("untagged.mp3", wav, "-b 128"), "", ""},
      {wav, "", ""},
  };
  for (const Case& c : cases) {
    for (bool streamed : {false, true}) {
      ofSoundPlayer p;
      EXPECT_EQ(p.getTitle(), "");
      p.loadFile(c.file, streamed);
      ASSERT_TRUE(p.loaded) << c.file;
      EXPECT_EQ(p.getTitle(), c.title) << c.file;
      EXPECT_EQ(p.getArtist(), c.artist) << c.file;
      p.unloadFile();
      EXPECT_EQ(p.getTitle(), "");
    }
  }
}
