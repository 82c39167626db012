// Builds the accessory objects, or the speech bubble sets, from their sources.
//
//   accessory_build <art-folder> <asset-folder>
//   accessory_build --bubbles <art-folder> <asset-folder>
//
// Reads art/accessories (palette, one folder per object; see its README) and
// writes the sprites under sprites/accessories/ and the manifests under
// accessories/ of the asset folder; with --bubbles reads art/bubbles and
// writes the sprites under sprites/ui/text_bubble/. A file is rewritten only
// when its bytes change; `make content` runs it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "tools/accessory_art.hpp"
#include "tools/bubble_art.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const bool bubbles = argc == 4 && std::string_view(argv[1]) == "--bubbles";
  if (argc != 3 && !bubbles) {
    std::fprintf(stderr, "usage: accessory_build [--bubbles] <art-folder> <asset-folder>\n");
    return 2;
  }
  if (bubbles) ++argv;
  auto files = bubbles ? bubble_art::build_bubbles(argv[1]) : accessory_art::build_accessories(argv[1]);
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
