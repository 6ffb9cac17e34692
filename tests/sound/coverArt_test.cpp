// Cover art from the files taggers write: embedded in MP3, FLAC, Ogg Vorbis, Opus and M4A (the
// front cover among several), else a picture beside the file; read without FFmpeg for the
// formats the engine reads itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "sound/coverArt.h"
#include "sound/player.h"
#include "support/image_files.h"
#include "support/sound_files.h"

namespace {
// A flat picture of one colour, as a PNG file.
std::string flatPng(const SoundFiles& files, const std::string& name, unsigned char r, unsigned char g, unsigned char b,
                    int width = 6, int height = 4) {
  // The picture starts with no pixels, and the loop below appends four bytes per pixel with alpha
  // 255, so the default 6 by 4 picture holds 24 pixels, 96 bytes.
  TestPicture p{width, height, {}};
  for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
  // Written into the test folder as an 8-bit RGBA PNG; the path it returns is what callers pass to
  // ffmpeg's -i or read back with files.read.
  return files.bytes(name, encodePng(p, PngKind::rgba8));
}

// Standard Base64 with '=' padding, the form in which a Vorbis comment carries a FLAC picture
// block. Each pass packs up to three bytes into a 24-bit value, with missing trailing bytes
// reading as zero, and emits four 6-bit digits.
std::string base64(const std::string& bytes) {
  const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    // A digit is written while its position stays within four thirds of the input size, and '='
    // after that. For a single byte the bound is 1, so digits 0 and 1 are written and then two
    // '='. For two bytes the bound is 2, giving three digits and one '='.
    for (int k = 0; k < 4; ++k) out += i * 4 / 3 + k <= bytes.size() * 4 / 3 ? digits[v >> (18 - 6 * k) & 63] : '=';
  }
  return out;
}

// A FLAC picture block of that type holding the file's bytes, as Vorbis comments carry it.
std::string pictureComment(int type, const std::string& picture) {
  std::string block;
  // Appends v as four bytes, most significant first, because FLAC picture fields are big-endian.
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) block += static_cast<char>(v >> s);
  };
  // Fields in block order: the picture type, a MIME length of 9 and then the MIME text, an empty
  // description, four zero fields for width, height, colour depth and palette size, and last the
  // data length and the data.
  be32(type);
  be32(9);
  block += "image/png";
  be32(0);
  for (int i = 0; i < 4; ++i) be32(0);
  be32(static_cast<uint32_t>(picture.size()));
  block += picture;
  // The key's prefix is 23 characters long; the Vorbis case cuts it off to pass a second picture
  // under a lower-case key.
  return "METADATA_BLOCK_PICTURE=" + base64(block);
}

class CoverArt : public SteppedSound {
 protected:
  // A 440 Hz stereo tone of 4410 frames, a tenth of a second at 44100 Hz.
  std::string wav() { return files.sine("tone.wav", 440, 44100, 2, 4410); }
  std::string ffmpeg(const std::string& out, const std::string& arguments) {
    // Only the output path is quoted here; the arguments are spliced in as they are, so callers
    // quote their own paths. -y lets a name be written again, and -nostdin keeps ffmpeg from
    // reading the test's input.
    SoundFiles::run("ffmpeg -nostdin -v error -y " + arguments + " '" + files.path(out) + "'");
    return files.path(out);
  }
  // The colour of the top-left pixel of the loaded sound's cover; "none" when it has none.
  std::string coverOf(const std::string& sound) {
    // A fresh player on each call, so nothing loaded before carries over between checks.
    ofSoundPlayer player;
    player.loadFile(sound, false);
    ofImage image;
    if (!player.getCoverArt(image)) return "none";
    const auto& p = image.getPixels();
    // The first three bytes of the pixels, read as red, green and blue. Every picture here is one
    // flat colour, so any pixel would give the same answer.
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  }
  SoundFiles files;
};

// Where two pictures go in, the blue back cover comes ahead of the red front one. Each case
// therefore passes only if the front cover is chosen, not simply the first picture.
TEST_F(CoverArt, EmbeddedInEveryFormatTheFrontCoverFirst) {
  const std::string tone = wav();
  const std::string back = flatPng(files, "back.png", 0, 0, 200), front = flatPng(files, "front.png", 200, 0, 0);
  const std::string twoPictures = "-i '" + tone + "' -i '" + back + "' -i '" + front + "' -map 0 -map 1 -map 2 -c:v copy ";
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"mp3", ffmpeg("a.mp3", twoPictures + "-c:a libmp3lame -id3v2_version 3 -metadata:s:v:0 comment='Cover (back)' "
                                            "-metadata:s:v:1 comment='Cover (front)'")},
      {"mp3, ID3v2.4", ffmpeg("b.mp3", "-i '" + tone + "' -i '" + front + "' -map 0 -map 1 -c:v copy -c:a libmp3lame "
                                       "-id3v2_version 4 -metadata:s:v comment='Cover (front)'")},
      {"flac", ffmpeg("a.flac", twoPictures + "-disposition:v attached_pic -metadata:s:v:0 comment='Cover (back)' "
                                              "-metadata:s:v:1 comment='Cover (front)'")},
      {"vorbis", ffmpeg("a.ogg", "-i '" + tone + "' -c:a libvorbis -metadata '" + pictureComment(4, files.read(back)) +
                                     "' -metadata 'metadata_block_picture=" +
                                     pictureComment(3, files.read(front)).substr(23) + "'")},
      {"opus", ffmpeg("a.opus", "-i '" + tone + "' -c:a libopus -metadata '" + pictureComment(3, files.read(front)) + "'")},
      {"m4a", ffmpeg("a.m4a", "-i '" + tone + "' -i '" + front + "' -map 0 -map 1 -c:v copy -c:a aac "
                                  "-disposition:v attached_pic")},
  };
  for (const Case& c : cases) EXPECT_EQ(coverOf(c.file), "200,0,0") << c.name;
  // A FLAC file behind an ID3v2 tag (an empty one, with its 10 bytes of padding): the pictures
  // are still its own blocks'. In a folder of its own, so that front.png is not beside it.
  std::filesystem::create_directory(files.path("tagged"));
  const std::string tagged = files.path("tagged/a.flac");
  std::ofstream(tagged, std::ios::binary) << std::string("ID3\x04\0\0\0\0\0\x0A", 10) << std::string(10, '\0')
                                          << files.read(cases[2].file);
  EXPECT_EQ(coverOf(tagged), "200,0,0") << "flac behind an ID3v2 tag";
}

// Each check loads the tone again, so the folder is searched afresh. The junk cover.jpeg is passed
// over without a log line. Each picture added afterwards takes over from those before it, which
// pins the preference Cover over FOLDER over Album, whatever the letter case.
TEST_F(CoverArt, ElseThePictureBesideTheFileAnyLetterCase) {
  const std::string tone = wav();
  EXPECT_EQ(coverOf(tone), "none");
  files.bytes("cover.jpeg", "not a picture, whatever its name");
  testing::internal::CaptureStdout();
  EXPECT_EQ(coverOf(tone), "none");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  flatPng(files, "Album.PNG", 0, 90, 0);
  EXPECT_EQ(coverOf(tone), "0,90,0");
  flatPng(files, "FOLDER.webp", 1, 2, 3);  // a PNG whatever its name says: known by its content
  EXPECT_EQ(coverOf(tone), "1,2,3");
  flatPng(files, "Cover.Jpg", 9, 9, 9);
  EXPECT_EQ(coverOf(tone), "9,9,9");
  // An embedded picture comes before the folder's.
  const std::string tagged = ffmpeg("tagged.mp3", "-i '" + tone + "' -i '" + flatPng(files, "x.png", 7, 7, 7) +
                                                  "' -map 0 -map 1 -c:v copy -c:a libmp3lame -id3v2_version 3");
  // The folder still holds Cover.Jpg, yet the embedded 7,7,7 picture is the one returned.
  EXPECT_EQ(coverOf(tagged), "7,7,7");
}

TEST_F(CoverArt, UndecodableCoverIsOneErrorLineAndNoPicture) {
  const std::string tone = wav();
  // An undecodable cover.jpg beside the sound, which is the only cover candidate.
  files.bytes("cover.jpg", "\xff\xd8\xff not really a JPEG");
  ofSoundPlayer player;
  player.loadFile(tone, false);
  ofImage image;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(player.getCoverArt(image));
  const std::string log = testing::internal::GetCapturedStdout();
  // rfind at position 0 can only match at the start, so this checks that the log begins with the
  // image error naming the file. The decoder's reason after the colon is left free.
  EXPECT_EQ(log.rfind("OF_ERROR: ofImage: could not load " + files.path("cover.jpg") + ": ", 0), 0u) << log;
  // Exactly one newline: a single error line, with no further line from the player.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_FALSE(image.isLoaded());
  ofSoundPlayer nothing;
  // A player with nothing loaded has no cover to give.
  EXPECT_FALSE(nothing.getCoverArt(image));
}

// Every sound gets the 5,5,5 picture. The MP3 and FLAC files carry it embedded; the WAV and Ogg
// files have none of their own and must reach the cover.png beside them.
TEST_F(CoverArt, FormatsTheEngineReadsItselfLoadNoFfmpeg) {
  const std::string tone = wav();
  flatPng(files, "cover.png", 5, 5, 5);
  const std::string cover = files.path("cover.png");
  const std::string inputs = "-i '" + tone + "' -i '" + cover + "' -map 0 -map 1 -c:v copy ";
  const std::string sounds[] = {tone, ffmpeg("a.mp3", inputs + "-c:a libmp3lame"),
                                ffmpeg("a.flac", inputs + "-disposition:v attached_pic"),
                                ffmpeg("a.ogg", "-i '" + tone + "' -c:a libvorbis")};
  for (const std::string& sound : sounds) {
    EXPECT_EQ(coverOf(sound), "5,5,5") << sound;
    // The process's memory map lists the shared libraries loaded into it. ffmpeg ran as a separate
    // process, so only a library loaded by the player itself would show here. Checking after each
    // sound makes a failure name the sound loaded last.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mapped.find("libavformat"), std::string::npos) << sound;
    EXPECT_EQ(mapped.find("liblumetra_audio"), std::string::npos) << sound;
  }
}
}  // namespace
