/*
 * Reads the command line into a lumetraOptions record with getopt_long, checking each value as it
 * is met and refusing the first bad one with a single line on standard error and status 2. Each
 * long option in the table returns an Id, which take() turns into fields of the record, while a
 * flag per Id records which options the user wrote. The words left after the options are then
 * expanded into music files, and checkCombinations() last weighs the written options against each
 * other. --help and --version end the parse at once with status 0.
 */
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "musicFiles.h"

#ifndef LUMETRA_VERSION
// Used when the build defines no version, so --version still prints a line.
#define LUMETRA_VERSION "unknown"
#endif

namespace {
// Starts at 256, above any byte a short option letter or getopt's '?' and ':' can be, so a long
// option's value is never mistaken for them; the ids run without gaps from LOOP to VERSION, so an
// array indexed by id - LOOP holds one flag per option.
enum Id {
  LOOP = 256, SHUFFLE, SEED, DELAY, SIZE, LISTEN, RENDER, FPS, DURATION, QUALITY, OVERWRITE,
  BANDS, SMOOTH, KEEP_OPEN, VOLUME, CHECK, PULSE, NO_OSD, CAPTION, SHADER, PRESET, RENDER_EACH,
  CONTAINER, LIST, LIST0, BACKGROUND, HELP, VERSION
};

// Each entry makes getopt_long return its Id; the all-null entry ends the table, and the loops
// below that walk it skip that entry by its null name.
const option table[] = {
    {"loop", no_argument, nullptr, LOOP},          {"shuffle", no_argument, nullptr, SHUFFLE},
    {"seed", required_argument, nullptr, SEED},    {"delay", required_argument, nullptr, DELAY},
    {"size", required_argument, nullptr, SIZE},    {"listen", optional_argument, nullptr, LISTEN},
    {"render", required_argument, nullptr, RENDER}, {"fps", required_argument, nullptr, FPS},
    {"duration", required_argument, nullptr, DURATION},
    {"quality", required_argument, nullptr, QUALITY},
    {"overwrite", no_argument, nullptr, OVERWRITE}, {"bands", required_argument, nullptr, BANDS},
    {"smooth", required_argument, nullptr, SMOOTH}, {"keep-open", no_argument, nullptr, KEEP_OPEN},
    {"volume", required_argument, nullptr, VOLUME}, {"check", no_argument, nullptr, CHECK},
    {"pulse", no_argument, nullptr, PULSE},
    {"no-osd", no_argument, nullptr, NO_OSD},      {"caption", no_argument, nullptr, CAPTION},
    {"shader", required_argument, nullptr, SHADER},
    {"preset", required_argument, nullptr, PRESET}, {"render-each", required_argument, nullptr, RENDER_EACH},
    {"container", required_argument, nullptr, CONTAINER},
    {"list", no_argument, nullptr, LIST},          {"list0", no_argument, nullptr, LIST0},
    {"background", required_argument, nullptr, BACKGROUND},
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},     {nullptr, 0, nullptr, 0}};

const char* const usage =
    "Usage: lumetra [OPTIONS] [MUSIC ...]\n"
    "Draws music as 128 red strands that rise with its spectrum.\n"
    "\n"
    "MUSIC is an audio file (MP3, WAV, FLAC, Ogg Vorbis, Opus, AIFF, ...), a folder, whose audio\n"
    "files are played in natural name order, subfolders included, or a playlist (M3U, M3U8, PLS,\n"
    "XSPF) of local files. The files play in the order\n"
    "given, each once, and the program ends after the last. Without MUSIC, data/fab.mp3 plays\n"
    "and the window stays open.\n"
    "\n"
    "Playing:\n"
    "      --loop             repeat the playlist\n"
    "      --shuffle          play the playlist in random order\n"
    "      --keep-open        stay open after the last track\n"
    "      --volume N         start at N percent volume, 0 to 100 (default 100)\n"
    "      --seed N           seed the random choices with N (the same strands every run)\n"
    "      --delay MS         show the picture MS milliseconds after the sound it reacts to,\n"
    "                         for outputs whose latency is not reported (Bluetooth); 0 to 2000\n"
    "      --size WxH         window size (default 1000x1000), 16 to 8192 each way; the picture\n"
    "                         is scaled to fit. A video's size must be even numbers (its colour\n"
    "                         is stored at half the size each way)\n"
    "      --listen[=SOURCE]  draw what the desktop plays instead of playing music; SOURCE 'mic'\n"
    "                         is the default input, any other is a source name as\n"
    "                         'pactl list sources short' shows it; what another player of\n"
    "                         the desktop plays is named\n"
    "      --no-osd           no text over the picture: neither the title as a track starts nor\n"
    "                         the status line\n"
    "      --shader FILE      draw the picture with the fragment shader FILE instead of the\n"
    "                         strands (a Shadertoy mainImage, or a live-coding shader with its\n"
    "                         own main); live, a saved change shows within half a second\n"
    "      --background WHAT  behind the strands, blurred and darkened: 'cover' (each track's\n"
    "                         cover art or its folder's picture; the default with MUSIC), 'none'\n"
    "                         (black) or a picture file (PNG, JPEG or WebP)\n"
    "\n"
    "Spectrum:\n"
    "      --bands KIND       'linear' (default) or 'log': log-spaced bands from 30 Hz to 16 kHz,\n"
    "                         in decibels\n"
    "      --smooth MS        let the bands fall back over MS milliseconds (0 to 10000; default 0)\n"
    "      --pulse            swell the tips' glows on each kick (a strong onset below 200 Hz)\n"
    "\n"
    "Making a video:\n"
    "      --render OUT       render the playlist to the video file OUT instead of showing it;\n"
    "                         OUT ends in .mp4, .mov or .mkv (H.264 and AAC) or .webm (VP9\n"
    "                         and Opus); no display is needed\n"
    "      --fps N            video frames per second, 1 to 240 (default 60)\n"
    "      --duration SECONDS stop the video after SECONDS\n"
    "      --quality N        constant quality, 0 (best) to 51 (default 18)\n"
    "      --overwrite        replace OUT if it exists\n"
    "      --caption          write each track's title and artist into the video as it starts\n"
    "      --preset KIND      'fast', 'balanced' (default) or 'small': encoding speed against\n"
    "                         the file's size\n"
    "      --render-each DIR  render one video per track into DIR, named after the track's file;\n"
    "                         videos already there are skipped (--overwrite renders them again)\n"
    "      --container KIND   with --render-each: mp4 (default), mov, mkv or webm\n"
    "      --list, --list0    print the playlist in play order, one path a line (--list0: each\n"
    "                         followed by a NUL), and exit\n"
    "\n"
    "      --check            check the arguments and exit: status 0, or 2 after the line\n"
    "                         saying what is wrong, as the run itself would (no window opens;\n"
    "                         with --render, the video's file and folder and the music too)\n"
    "      --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Keys: Space pause, Left/Right seek 5 s, N/P next/previous track, Up/Down volume 5 %,\n"
    "M mute, F full screen, I status line, S save a PNG of the picture, Escape quit.\n";

// Writes the one line about a bad argument; returns the status to exit with.
int refuse(const std::string& argument, const std::string& why) {
  // With '--fps 500', for example, this writes 'lumetra: --fps: 500 is out of range (1 to 240)'.
  std::fprintf(stderr, "lumetra: %s: %s\n", argument.c_str(), why.c_str());
  return 2;
}

// A whole number in [low, high]; "" when it is one, else why not.
std::string wholeNumber(const char* text, long long low, long long high, long long& value) {
  // strtoll sets errno only on overflow, so it is cleared first, so that a stale ERANGE is not
  // read as a fresh one.
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  // Refused: nothing read ('' or 'x'), trailing text ('5s'), a value beyond long long, or a
  // leading space, which strtoll would otherwise skip. A sign is accepted, so '-3' goes on to the
  // range check.
  if (end == text || *end != '\0' || errno == ERANGE || text[0] == ' ')
    return "'" + std::string(text) + "' is not a whole number";
  if (value < low || value > high)
    return std::string(text) + " is out of range (" + std::to_string(low) + " to " +
           std::to_string(high) + ")";
  return "";
}

// Reads WxH; width and height are changed only when both sides are valid.
std::string sizeValue(const char* text, int& width, int& height) {
  int w = 0, h = 0;
  char rest = 0;
  // Exactly two conversions are wanted: '1280x720' gives 2, while '1280x720p' also fills rest and
  // gives 3, so trailing text is refused. A leading space or plus sign, which %d would accept, is
  // refused by hand.
  if (std::sscanf(text, "%dx%d%c", &w, &h, &rest) != 2 || text[0] == ' ' || text[0] == '+')
    return "'" + std::string(text) + "' is not a size like 1280x720";
  if (w < 16 || h < 16 || w > 8192 || h > 8192)
    return std::string(text) + " is out of range (16 to 8192 each way)";
  width = w;
  height = h;
  return "";
}

// Reads a positive number of seconds, fractions allowed; seconds is changed only on success.
std::string secondsValue(const char* text, double& seconds) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // strtod also reads 'inf' and 'nan', so isfinite refuses them, along with the cases wholeNumber
  // refuses.
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value) || text[0] == ' ')
    return "'" + std::string(text) + "' is not a number of seconds";
  // Zero is refused: in the record a duration of 0 stands for running until the music ends. The
  // most allowed is 86400 seconds, one day.
  if (value <= 0 || value > 86400) return std::string(text) + " is out of range (above 0, up to 86400)";
  seconds = value;
  return "";
}

// The option's name as the user wrote it, for the error line.
std::string nameOf(int id) {
  // A linear search by Id; an id that no entry holds gives '?'.
  for (const option& o : table)
    if (o.name && o.val == id) return std::string("--") + o.name;
  return "?";
}

// Why getopt refused a long option that is not in the table: a prefix of several, or none.
std::string unknownWhy(const std::string& name) {
  std::string matches;
  // name is the word up to '=', such as '--re'; every option whose '--name' begins with it is
  // gathered, so '--re' gives 'ambiguous (--render, --render-each)'. A name of two characters or
  // fewer ('--') matches nothing.
  for (const option& o : table)
    if (o.name && name.size() > 2 && std::string("--").append(o.name).compare(0, name.size(), name) == 0)
      matches += (matches.empty() ? "" : ", ") + std::string("--") + o.name;
  return matches.empty() ? "unknown option" : "ambiguous (" + matches + ")";
}

// Checks one option's value and stores it; "" when fine, else why not.
std::string take(int id, const char* value, lumetraOptions& o, bool& given) {
  long long n = 0;
  std::string why;
  // given is set first and cleared only in default, so every Id handled below counts as given even
  // when its value is refused; the parse then stops, so that value is never used.
  given = true;
  switch (id) {
    case LOOP: o.loop = true; break;
    case SHUFFLE: o.shuffle = true; break;
    case SEED:
      // 4294967295 is the largest 32-bit unsigned value, so the cast keeps the number as typed
      // where unsigned is 32 bits.
      why = wholeNumber(value, 0, 4294967295LL, n);
      o.seeded = true;
      o.seed = static_cast<unsigned>(n);
      break;
    case DELAY:
      why = wholeNumber(value, 0, 2000, n);
      o.delayMs = static_cast<int>(n);
      break;
    case SIZE:
      why = sizeValue(value, o.width, o.height);
      o.sizeGiven = true;
      break;
    case LISTEN:
      // --listen takes an optional value: alone it gives a null value and the default source "";
      // '--listen=' gives an empty value, which is refused.
      o.listen = true;
      o.listenSource = value ? value : "";
      if (value && !*value) why = "the source name is empty";
      break;
    case RENDER:
      // optarg is never null for a required_argument option, but '--render=' still makes it empty.
      o.renderPath = value;
      if (!*value) why = "the file name is empty";
      break;
    case FPS:
      why = wholeNumber(value, 1, 240, n);
      o.fps = static_cast<int>(n);
      break;
    case DURATION: why = secondsValue(value, o.durationSeconds); break;
    case QUALITY:
      why = wholeNumber(value, 0, 51, n);
      o.quality = static_cast<int>(n);
      break;
    case OVERWRITE: o.overwrite = true; break;
    case NO_OSD: o.osd = false; break;
    case CAPTION: o.caption = true; break;
    case SHADER:
      o.shader = value;
      if (!*value) why = "the file name is empty";
      break;
    case PRESET:
      o.preset = value;
      if (o.preset != "fast" && o.preset != "balanced" && o.preset != "small")
        why = "'" + o.preset + "' is not a preset (fast, balanced or small)";
      break;
    case RENDER_EACH:
      o.renderEachDir = value;
      if (!*value) why = "the folder name is empty";
      break;
    case CONTAINER:
      o.container = value;
      if (o.container != "mp4" && o.container != "mov" && o.container != "mkv" && o.container != "webm")
        why = "'" + o.container + "' is not a container (mp4, mov, mkv or webm)";
      break;
    case LIST:
    case LIST0:
      o.list = true;
      // Both spellings set list and differ only in the separator.
      o.listSeparator = id == LIST ? '\n' : '\0';
      break;
    case BANDS:
      // 'linear' leaves logBands at its default of false, so only an unknown word is refused.
      if (std::string(value) == "log")
        o.logBands = true;
      else if (std::string(value) != "linear")
        why = "'" + std::string(value) + "' is not a kind of bands (linear or log)";
      break;
    case SMOOTH:
      why = wholeNumber(value, 0, 10000, n);
      o.smoothMs = static_cast<int>(n);
      break;
    case KEEP_OPEN: o.keepOpen = true; break;
    case CHECK: o.checkOnly = true; break;
    case VOLUME:
      why = wholeNumber(value, 0, 100, n);
      o.volume = static_cast<int>(n);
      break;
    case PULSE: o.pulse = true; break;
    case BACKGROUND:
      o.background = value;
      // 'cover' and 'none' are kept as words; anything else must name an existing regular file,
      // which is made absolute against the current folder now.
      if (o.background == "cover" || o.background == "none") break;
      if (!std::filesystem::is_regular_file(o.background))
        why = "'" + o.background + "' is neither cover, none nor a picture file";
      else
        o.background = std::filesystem::absolute(o.background).string();  // not looked up in data/
      break;
    // Ids with no case here are not marked given.
    default: given = false; break;
  }
  return why;
}

// Combinations that cannot work; LUMETRA_RUN when there are none, else 2 after their line.
int checkCombinations(const lumetraOptions& o, const bool* given) {
  // given is set only for options the user wrote, so has() tells an explicit '--fps 60' from the
  // default fps.
  const auto has = [given](int id) { return given[id - LOOP]; };
  // Listening plays no playlist and renders nothing, so each option about either is refused; the
  // first one met decides the message.
  if (o.listen) {
    if (!o.music.empty()) return refuse("--listen", "plays no music: give either MUSIC or --listen");
    if (!o.renderPath.empty()) return refuse("--render", "cannot be used with --listen");
    if (!o.renderEachDir.empty()) return refuse("--render-each", "cannot be used with --listen");
    if (o.loop) return refuse("--loop", "there is no playlist while listening");
    if (o.shuffle) return refuse("--shuffle", "there is no playlist while listening");
    if (o.keepOpen) return refuse("--keep-open", "there is no playlist while listening");
    if (has(VOLUME)) return refuse("--volume", "nothing plays while listening");
  }
  // Listing ends the checks here: with MUSIC the program runs, and the render checks below are not
  // made.
  if (has(LIST) || has(LIST0)) return o.music.empty() ? refuse(nameOf(LIST), "needs MUSIC to list") : LUMETRA_RUN;
  if (has(CONTAINER) && !has(RENDER_EACH)) return refuse("--container", "only goes with --render-each");
  // The render option actually written, named in the messages below.
  const char* render = has(RENDER_EACH) ? "--render-each" : "--render";
  if (has(RENDER) && has(RENDER_EACH)) return refuse("--render-each", "cannot be used with --render");
  // With neither render option, each option that only shapes a video is refused once written, even
  // at its default value.
  if (o.renderPath.empty() && o.renderEachDir.empty()) {
    for (int id : {FPS, DURATION, QUALITY, OVERWRITE, CAPTION, PRESET})
      if (has(id)) return refuse(nameOf(id), "only goes with --render");
    return LUMETRA_RUN;
  }
  // From here on a render was asked for.
  if (o.music.empty()) return refuse(render, "needs MUSIC to render");
  // A looping playlist never ends by itself, so the render needs --duration to stop.
  if (o.loop && !has(DURATION)) return refuse("--loop", std::string("with ") + render + " needs --duration to end");
  // has() refuses even '--delay 0'.
  if (has(DELAY)) return refuse("--delay", std::string("does not apply to ") + render + " (a video is in sync)");
  if (o.keepOpen)
    return refuse("--keep-open", std::string("does not apply to ") + render + " (a video ends with its music)");
  return LUMETRA_RUN;
}
}  // namespace

// Options are stored in the order written, so a repeat overwrites: '--fps 30 --fps 60' keeps 60.
int lumetraParseOptions(int argc, char** argv, lumetraOptions& options) {
  bool given[VERSION - LOOP + 1] = {};
  opterr = 0;  // the messages below replace getopt's own
  for (;;) {
    int index = -1;
    // The optstring ':' declares no short options, so any '-x' is refused, and its leading ':'
    // makes a missing value return ':' rather than '?'.
    const int id = getopt_long(argc, argv, ":", table, &index);
    if (id == -1) break;
    if (id == '?' || id == ':') {
      // optopt is a short option's letter, our value of a known long option, or 0 for an
      // unknown long option, which is then the word just passed.
      std::string name = nameOf(optopt);
      // A value from 1 to 255 was a short option, named like '-x'.
      if (optopt > 0 && optopt < LOOP) name = std::string("-") + static_cast<char>(optopt);
      if (optopt == 0) {
        // The unknown word is the one getopt_long just stepped over; '--colour=red' is named
        // '--colour'.
        const std::string word = argv[optind - 1];
        name = word.substr(0, word.find('='));
      }
      if (id == ':') return refuse(name, "needs a value");
      // A known long option given a value it does not take: '--loop=yes' gives '--loop: takes no
      // value'.
      if (optopt >= LOOP) return refuse(name, "takes no value");
      return refuse(name, optopt == 0 ? unknownWhy(name) : "unknown option");
    }
    // index is set only for long options and names the option in full even when a prefix was
    // typed, so '--vol 50' is reported as '--volume'.
    const std::string name = index >= 0 ? std::string("--") + table[index].name : nameOf(id);
    // --help and --version stop at once with status 0, so options after them go unchecked, while a
    // bad one before them still ends the parse with status 2.
    if (id == HELP) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (id == VERSION) {
      std::printf("lumetra %s\n", LUMETRA_VERSION);
      return 0;
    }
    bool taken = false;
    const std::string why = take(id, optarg, options, taken);
    if (!why.empty()) return refuse(name, why);
    if (taken) given[id - LOOP] = true;
  }
  // The words left over are MUSIC, expanded in order into options.music; the first one that gives
  // nothing usable ends the parse with status 2.
  for (int i = optind; i < argc; ++i) {
    // --check says only whether the arguments are fine; the run itself tells what it leaves out.
    const std::string why = lumetraAddMusic(argv[i], options.music, !options.checkOnly);
    if (!why.empty()) return refuse(argv[i], why);
  }
  // Combinations are checked last because some need the expanded MUSIC: a render, for one, refuses
  // an empty playlist.
  return checkCombinations(options, given);
}
