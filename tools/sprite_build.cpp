// Builds the sprites described under art/sprites into the asset folder:
//   sprite_build ART_FOLDER ASSET_FOLDER [PREFIX]
// Every declared layer file is written whole under ASSET_FOLDER/PREFIX
// ("sprites" by default; "icons" for the images under art/icons); nothing
// else is touched.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sprite_source.hpp"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: sprite_build ART_FOLDER ASSET_FOLDER [PREFIX]\n");
    return 2;
  }
  auto files = sprite_source::build_sprites(argv[1], argc == 4 ? argv[3] : "sprites");
  if (!files) {
    std::fprintf(stderr, "sprite_build: %s\n", files.error().c_str());
    return 1;
  }
  const std::filesystem::path out(argv[2]);
  for (const auto& [path, bytes] : *files) {
    const std::filesystem::path target = out / path;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (ec || !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush()) {
      std::fprintf(stderr, "sprite_build: cannot write %s\n", target.string().c_str());
      return 1;
    }
  }
  std::printf("sprite_build: %zu files\n", files->size());
  return 0;
}
