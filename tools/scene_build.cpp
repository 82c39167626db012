// Assembles a scene document from its page fragments (see scene_source.hpp):
//   scene_build FRAGMENT_FOLDER OUTPUT_FILE
// The document is checked against the game's whole registry of node types,
// with the editor's after them (for the editor's shell), and written through
// the engine's document writer.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "qarto/game_resources/game_resources.hpp"
#include "qarto/editor/node_types.hpp"
#include "tools/scene_source.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scene_build FRAGMENT_FOLDER OUTPUT_FILE\n");
    return 2;
  }
  qarto::game_resources::install();
  auto registry = qarto::editor::editor_registry();
  if (!registry) {
    std::fprintf(stderr, "scene_build: %s\n", registry.error().message().c_str());
    return 1;
  }
  const auto text = scene_source::build_document(*registry, argv[1]);
  if (!text) {
    std::fprintf(stderr, "scene_build: %s\n", text.error().c_str());
    return 1;
  }
  const std::filesystem::path out(argv[2]);
  std::error_code ec;
  std::filesystem::create_directories(out.parent_path(), ec);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  if (ec || !file.write(text->data(), static_cast<std::streamsize>(text->size())) || !file.flush()) {
    std::fprintf(stderr, "scene_build: cannot write %s\n", out.string().c_str());
    return 1;
  }
  std::printf("scene_build: %s, %zu bytes\n", out.string().c_str(), text->size());
  return 0;
}
