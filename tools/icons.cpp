// Writes the program's icons for a desktop's icon theme: icons OUT SIZE... writes
// OUT/SIZExSIZE/apps/lumetra.png for each size and OUT/scalable/apps/lumetra.svg, the picture the
// window shows as its icon.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/pixels.h"
#include "icon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT SIZE...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const std::vector<uint32_t> argb = lumetraIcon(size);
    std::vector<unsigned char> rgb;
    rgb.reserve(argb.size() * 3);
    for (const uint32_t pixel : argb)
      for (const int shift : {16, 8, 0}) rgb.push_back(static_cast<unsigned char>(pixel >> shift));
    const std::filesystem::path folder = out / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(folder);
    if (!ofSavePng((folder / "lumetra.png").string(), rgb.data(), size, size)) return 1;
  }
  const std::filesystem::path folder = out / "scalable" / "apps";
  std::filesystem::create_directories(folder);
  std::ofstream svg((folder / "lumetra.svg").string());
  svg << lumetraIconSvg(256);
  return svg ? 0 : 1;
}
