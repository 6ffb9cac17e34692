#pragma once
// The visualiser's command line: one plain record of everything it can be asked for, and the
// parser that fills it before any window opens.
#include <string>
#include <vector>

struct lumetraOptions {
  std::vector<std::string> music;  // the playlist, absolute file paths in order; empty: data/fab.mp3
  bool loop = false;               // repeat the playlist
  bool keepOpen = false;           // stay open at rest after the last track instead of ending
  int volume = 100;                // output volume in percent (0..100); a render ignores it
  bool shuffle = false;            // play the playlist in random order
  bool seeded = false;             // seed holds a seed to use instead of the clock
  unsigned seed = 0;
  int delayMs = 0;                 // the picture follows the sound by this much (0..2000)
  int width = 1000, height = 1000; // window size, and the video's size when rendering
  bool sizeGiven = false;          // width and height came from --size
  bool listen = false;             // visualise a capture source instead of playing music
  std::string listenSource;        // "" the default output's monitor, "mic" the default input, else a source name
  std::string renderPath;          // render to this video file instead of showing a window ("" live)
  int fps = 60;                    // video frames per second (1..240)
  double durationSeconds = 0;      // stop the render after this long; 0: when the music ends
  int quality = -1;                // constant quality 0..51, lower is better; -1 the encoder's default
  bool overwrite = false;          // an existing render output may be replaced
  bool logBands = false;           // log-frequency bands in decibels instead of the linear bands
  int smoothMs = 0;                // release time of the bands in milliseconds; 0 none
  bool checkOnly = false;          // --check: exit once the arguments are found fine
  bool pulse = false;              // the tips' glows swell with each strong low onset
  bool osd = true;                 // with music named or listening, text over the picture (--no-osd: none)
  bool caption = false;            // a render writes each track's title and artist into the video
  std::string shader;              // --shader: the fragment shader file drawn instead of the strands ("" none)
  std::string preset = "balanced"; // the encoder's speed against the file's size: fast, balanced or small
  std::string renderEachDir;       // render one video per track into this folder ("" none)
  std::string container = "mp4";   // with renderEachDir, the videos' ending: mp4, mov, mkv or webm
  bool list = false;               // print the playlist and exit, each path followed by listSeparator
  char listSeparator = '\n';       // '\n' (--list) or '\0' (--list0)
  std::string background;          // --background: "cover", "none" or a picture file; "" not given
};

// What lumetraParseOptions returns when the program should go on and run.
constexpr int LUMETRA_RUN = -1;

// Fills options from the command line. Returns LUMETRA_RUN, or the status to exit with at once:
// 0 after --help or --version (printed on standard output), 2 after a bad argument (one line on
// standard error naming it and why). Folders are expanded into their audio files here.
int lumetraParseOptions(int argc, char** argv, lumetraOptions& options);
