// Builds the accessory objects from their sources.
//
//   accessory_build <art-folder> <asset-folder>
//
// Reads art/accessories (palette, one folder per object; see its README) and
// writes the sprites under sprites/accessories/ and the manifests under
// accessories/ of the asset folder. A file is rewritten only when its bytes
// change; `make content` runs it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/accessory_art.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: accessory_build <art-folder> <asset-folder>\n");
    return 2;
  }
  auto files = accessory_art::build_accessories(argv[1]);
  if (!files) {
    std::fprintf(stderr, "accessory_build: %s\n", files.error().c_str());
    return 1;
  }
  for (const auto& [path, bytes] : *files) {
    const fs::path out = fs::path(argv[2]) / path;
    {
      std::ifstream in(out, std::ios::binary);
      if (in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == bytes) continue;
    }
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file) {
      std::fprintf(stderr, "accessory_build: cannot write %s\n", out.c_str());
      return 1;
    }
    std::printf("wrote %s\n", out.c_str());
  }
  return 0;
}
