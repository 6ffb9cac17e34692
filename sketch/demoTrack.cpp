#include "demoTrack.h"

#include <filesystem>

#include "utils/datapath.h"

std::string lumetraDemoTrack() {
  const std::string bare = "fab.mp3";
  std::error_code error;
  if (std::filesystem::exists(ofResolveDataPath(bare), error)) return bare;
  // The installed track lies at the same place from the program's own folder under any prefix.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return bare;
  const std::filesystem::path installed =
      (program.parent_path() / LUMETRA_DEMO_TRACK_FROM_PROGRAM).lexically_normal();
  return std::filesystem::is_regular_file(installed, error) ? installed.string() : bare;
}
