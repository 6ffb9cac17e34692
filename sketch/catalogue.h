#pragma once
// A catalogue of music made into videos, one per track (--render-each), and the playlist printed
// for other tools (--list), in the order a run plays it.
#include <string>
#include <vector>

#include "options.h"

// The playlist in play order: as named, or shuffled as a run with the same --seed shuffles it.
std::vector<std::string> lumetraPlayOrder(const lumetraOptions& options);
// Prints the play order on standard output, each path followed by options.listSeparator; paths
// below the current folder relative to it, the others whole. Returns 0.
int lumetraList(const lumetraOptions& options);
// The file name of each track's video: the track's file name with `ending` (".mp4") instead of
// its own. Tracks of the list that would get the same name are told apart by their folders'
// names put before it ("Album - 01.mp4"), as many folders up as it takes; two files of one
// folder differing only in their endings keep them ("01.flac.mp4").
std::vector<std::string> lumetraVideoNames(const std::vector<std::string>& tracks, const std::string& ending);
// Renders every track of the playlist to its own video in options.renderEachDir, each exactly as
// --render renders that track alone, under a temporary name renamed once complete. Videos that
// exist are skipped (unless --overwrite); a track that fails is named and the others go on.
// Returns 0 when every video is there, 1 when some failed, 2 when the folder cannot be made,
// 128 + the signal's number when SIGINT or SIGTERM stopped it.
int lumetraRenderEach(const lumetraOptions& options);
