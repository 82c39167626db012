// Writes the Windows icon file of one of the game's icons:
//   icon_build ICON_FOLDER NAME OUT.ico
// from ICON_FOLDER/NAME-<N>.png, or NAME.png when there are none (tools/icon_file.hpp).
#include <cstdio>
#include <fstream>

#include "tools/icon_file.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: icon_build ICON_FOLDER NAME OUT.ico\n");
    return 2;
  }
  auto drawn = icon_file::read_pictures(argv[1], argv[2]);
  auto pictures = drawn ? icon_file::icon_pictures(*drawn) : std::unexpected(drawn.error());
  auto bytes = pictures ? icon_file::encode_ico(*pictures) : std::unexpected(pictures.error());
  if (!bytes) {
    std::fprintf(stderr, "icon_build: %s\n", bytes.error().c_str());
    return 1;
  }
  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  if (!file.write(bytes->data(), static_cast<std::streamsize>(bytes->size())) || !file.flush()) {
    std::fprintf(stderr, "icon_build: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
