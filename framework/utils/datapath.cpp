#include "utils/datapath.h"

namespace {
// Lives until after the exit hook has run: it is built before main and destroyed after
// every atexit handler registered later.
struct {
  std::string folder = "data/";
  bool prefix = true;
} DATAPATH;

bool needsPrefix(const std::string& path) {
  if (path.empty()) return true;
  if (path[0] == '/') return false;
  if (path.size() > 1 && path[1] == ':') return false;
  // Byte-for-byte, case-sensitive; a path shorter than the folder never matches.
  return path.compare(0, DATAPATH.folder.size(), DATAPATH.folder) != 0;
}
}  // namespace

std::string ofResolveDataPath(std::string path) {
  if (!DATAPATH.prefix || !needsPrefix(path)) return path;
  return DATAPATH.folder + path;
}

void ofEnableDataFolderPrefix() { DATAPATH.prefix = true; }
void ofDisableDataFolderPrefix() { DATAPATH.prefix = false; }
void ofSetDataFolder(const std::string& folder) { DATAPATH.folder = folder; }
