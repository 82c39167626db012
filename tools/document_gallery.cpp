// Draws a scene document of the development assets in the terminal, as the
// game draws it (its registry, its render resources, the composite sync),
// for looking at bubbles, dialogues and boards by eye:
//   document_gallery [--colors truecolor|256|16] [--time seconds] PATH
// PATH is a development asset, e.g. "gui/bubble_gallery.json" or
// "table/grid_board_gallery.json"; the picture is the size of the document's
// first node under the root.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "qarto/assets/stores.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/serialization.hpp"
#include "tools/scene_print.hpp"

using namespace qartore;

int main(int argc, char** argv) {
  render::OutputColorMode mode = render::detect_terminal_color_mode();
  float time = 0.0f;
  std::optional<std::string> path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--colors" && i + 1 < argc) {
      const std::optional<render::OutputColorMode> chosen = render::output_color_mode_from_key(argv[++i]);
      if (!chosen) {
        std::fprintf(stderr, "document_gallery: --colors takes truecolor, 256 or 16\n");
        return 2;
      }
      mode = *chosen;
    } else if (arg == "--time" && i + 1 < argc) {
      time = std::strtof(argv[++i], nullptr);
    } else if (!path && !arg.starts_with("--")) {
      path = std::string(arg);
    } else {
      std::fprintf(stderr, "usage: document_gallery [--colors truecolor|256|16] [--time seconds] PATH\n");
      return 2;
    }
  }
  if (!path) {
    std::fprintf(stderr, "usage: document_gallery [--colors truecolor|256|16] [--time seconds] PATH\n");
    return 2;
  }

  auto registry = scene_print::prepare("document_gallery", mode);
  if (!registry) return 1;
  const auto store = qarto::assets::development_asset_store();
  const auto asset = assets::AssetPath::make(*path);
  const auto bytes = asset ? store.read(*asset) : std::unexpected(asset.error());
  if (!bytes) {
    std::fprintf(stderr, "document_gallery: cannot read %s\n", path->c_str());
    return 1;
  }
  const auto serialized = scene::SerializedScene::from_json_text(bytes->chars());
  auto document = serialized ? scene::from_serialized(*registry, *serialized)
                             : std::unexpected(scene::SceneError::missing_node(core::NodeId{}));
  if (!document || document->node(document->root())->children().empty()) {
    std::fprintf(stderr, "document_gallery: %s is not a scene document\n", path->c_str());
    return 1;
  }
  if (!scene::sync_composites(*document, *registry)) return 1;
  const core::NodeId shown = document->node(document->root())->children().front();
  const core::Size3i size = document->node(shown)->bounds().size;

  if (!scene_print::print_node(*document, *registry, shown, {size.width, size.height}, mode, time)) return 1;
  return 0;
}
