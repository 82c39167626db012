// One page of the built-in teletext service in the terminal, as the game's
// viewer draws it (its registry, its render resources, the template widgets
// over the page's markers), for looking at the pages by eye:
//   teletext_preview [--colors truecolor|256|16] [--subpage N] PAGE
// Run it from the source tree so that "assets" lays the committed service
// over the built-in files. A service that does not load, or a page it does
// not have, is said on standard error, with status 1.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "qarto/render/resources.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/page_render.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/teletext/viewer/options.hpp"
#include "tools/scene_print.hpp"

using namespace qartore;

namespace {

constexpr const char* kUsage = "usage: teletext_preview [--colors truecolor|256|16] [--subpage N] PAGE\n";

}  // namespace

int main(int argc, char** argv) {
  render::OutputColorMode mode = render::detect_terminal_color_mode();
  std::optional<int> page;
  int subpage = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--colors" && i + 1 < argc) {
      const auto chosen = render::output_color_mode_from_key(argv[++i]);
      if (!chosen) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      mode = *chosen;
    } else if (arg == "--subpage" && i + 1 < argc) {
      subpage = std::atoi(argv[++i]);
    } else if (!page && !arg.starts_with("--")) {
      page = std::atoi(argv[i]);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!page) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  auto registry = scene_print::prepare("teletext_preview", mode);
  if (!registry) return 1;
  namespace viewer = teletext::viewer;
  // The viewer draws nothing for a service it cannot load or a page it lacks;
  // a blank screen would not say which.
  const auto resources = qarto::render::resources();
  const teletext::TeletextOptions& options = viewer::options_entry(resources.get());
  const auto loaded =
      teletext::load_service(resources->assets(), options.manifest, options.broadcast_cycle_ms, options.home_page);
  if (!loaded) {
    std::fprintf(stderr, "teletext_preview: %s: %s\n", options.manifest.c_str(), loaded.error().message().c_str());
    return 1;
  }
  if (!teletext::has_page(loaded->service, teletext::parse_page_number(*page))) {
    std::fprintf(stderr, "teletext_preview: page %d does not exist in %s\n", *page, loaded->manifest.source.c_str());
    return 1;
  }
  scene::Scene document;
  const auto* type = registry->node_type(viewer::teletext_type());
  const core::Box3i bounds{{0, 0, 0}, {teletext::kBufferWidth, teletext::kBufferHeight, 1}};
  const auto shown = document.add_typed_node(document.root(), viewer::teletext_type(), {}, bounds, type->specs);
  if (!shown) return 1;
  auto* node = document.node_mut(*shown);
  (void)node->set_attribute(viewer::attr_teletext_page(), attributes::AttributeValue(*page));
  (void)node->set_attribute(viewer::attr_teletext_subpage(), attributes::AttributeValue(subpage));
  if (auto synced = scene::sync_composites(document, *registry); !synced) {
    std::fprintf(stderr, "teletext_preview: %s\n", synced.error().message().c_str());
    return 1;
  }

  if (!scene_print::print_node(document, *registry, *shown, {bounds.size.width, bounds.size.height}, mode)) return 1;
  return 0;
}
