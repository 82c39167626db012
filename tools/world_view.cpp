// Draws a world scene document in the terminal through the game's renderer,
// for looking at the world's pictures by eye as a player would:
//   world_view FILE [--beat N] [--spawn N] [--colors truecolor|256|16]
// The document's root is drawn at the size of its first world node. With
// --spawn, the world's first spawner places N apples in free, visible cells
// first, as the game's spawn request would. Without --colors the terminal's
// environment chooses the colour depth.
#include <fmt/core.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/spawning.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/terminal.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::render::OutputColorMode;

// Accepts only text that is a decimal number from end to end. A sign, an empty string or a value
// beyond 64 bits gives nullopt, so callers need no range check of their own.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first non-digit without reporting an error, so the end pointer has to
  // be checked as well: "12x" parses as 12 but leaves end on the x and is rejected.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Returns the exit status 2 so that main can end with `return usage()`; failures after argument
// parsing return 1 instead.
int usage() {
  std::fprintf(stderr, "usage: world_view FILE [--beat N] [--spawn N] [--colors truecolor|256|16]\n");
  return 2;
}

// Adds `count` apples through the world's first spawner.
void spawn_apples(qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry, NodeId world,
                  std::uint64_t count) {
  using namespace qarto::simulation;
  const auto spawners = scene.nodes_of_type(spawner_type());
  if (spawners.empty()) return;
  qartore::scene::SerializedNode apple(food_type(), {{attr_sim_glyph(), AttributeValue::string("🍎")},
                                                     {qartore::scene::attr_bounds(),
                                                      AttributeValue(qartore::core::Box3i{{0, 0, 0}, {2, 1, 1}})}});
  // The cell search takes the id of a node in the scene, so one apple is attached to the root,
  // outside the world's children, for the length of the loop. It must be removed afterwards or it
  // would be part of the drawn picture.
  const NodeId candidate = qartore::scene::add_serialized_child(scene, registry, scene.root(), apple).value();
  // The fixed seed makes a run repeatable: the same document and count start from the same random
  // sequence.
  SimpleRng rng{20261213};
  for (std::uint64_t i = 0; i < count; ++i) {
    // Each pass searches the scene as the earlier passes left it, with their apples already added
    // to the world.
    const auto cell = random_free_spawn_cell(scene, registry, spawners.front(), world, candidate, rng);
    // Running out of cells is not an error; the picture is then drawn with fewer than `count`
    // apples.
    if (!cell) break;
    // A fresh copy takes the position, leaving the template unplaced for the next pass.
    qartore::scene::SerializedNode copy = apple;
    place_spawned_node_at(copy, *cell, true);
    (void)qartore::scene::add_serialized_child(scene, registry, world, copy);
  }
  (void)scene.remove_node_subtree(candidate);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> file;
  std::uint64_t beat = 0;
  std::uint64_t spawns = 0;
  OutputColorMode mode = qartore::render::detect_terminal_color_mode();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option given last without a value fails this bounds test and, since it starts with "--",
    // falls through to usage(). With a value, ++i consumes it so that it isn't taken for the file.
    // A repeated option keeps its last value.
    if (arg == "--colors" && i + 1 < argc) {
      const std::optional<OutputColorMode> chosen = qartore::render::output_color_mode_from_key(argv[++i]);
      if (!chosen) return usage();
      mode = *chosen;
    } else if ((arg == "--beat" || arg == "--spawn") && i + 1 < argc) {
      const std::optional<std::uint64_t> n = number(argv[++i]);
      if (!n) return usage();
      (arg == "--beat" ? beat : spawns) = *n;
    } else if (!file && !arg.starts_with("--")) {
      // Only one path is accepted; a second one ends in usage().
      file = arg;
    } else {
      return usage();
    }
  }
  if (!file) return usage();
  qarto::game_resources::install();

  std::ifstream in(*file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "world_view: cannot read %s\n", file->c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const auto document = qartore::scene::SerializedScene::from_json_text(text.str());
  if (!document) {
    std::fprintf(stderr, "world_view: %s\n", document.error().message().c_str());
    return 1;
  }
  auto registry = qarto::registry::full_registry();
  if (!registry) {
    std::fprintf(stderr, "world_view: %s\n", registry.error().message().c_str());
    return 1;
  }
  auto scene = qartore::scene::from_serialized(*registry, *document);
  if (!scene) {
    std::fprintf(stderr, "world_view: %s\n", scene.error().message().c_str());
    return 1;
  }
  const auto worlds = scene->nodes_of_type(qarto::simulation::world_type());
  if (worlds.empty()) {
    std::fprintf(stderr, "world_view: the document has no world.node\n");
    return 1;
  }
  spawn_apples(*scene, *registry, worlds.front(), spawns);

  // Read from the world but applied to the root: a 40 by 20 world gives a 40 by 20 frame, whatever
  // the root's own bounds are.
  const qartore::core::Size3i size = scene->node(worlds.front())->effective_bounds().size;
  qartore::renderer::RenderContext context = registry->render_context();
  // The callback below returns this one context for whichever node it is asked about, so they all
  // share the same beat.
  context.beat = beat;
  qartore::renderer::Renderer renderer;
  const auto frame = renderer.render_scene(*scene, *registry, scene->root(), size.width, size.height,
                                           [&](NodeId) { return context; });
  if (!frame) return 1;
  qartore::render::FdTerminalOutput out(STDOUT_FILENO);
  qartore::render::TerminalRenderer writer(mode);
  if (!writer.draw(out, *frame)) {
    std::fprintf(stderr, "world_view: cannot write to the terminal\n");
    return 1;
  }
  (void)out.write(fmt::format("\x1b[{};1H", frame->height() + 1));
  // The cursor has been moved to the row below the frame, row 21 for a height of 20, to keep the
  // shell prompt off the picture.
  return 0;
}
