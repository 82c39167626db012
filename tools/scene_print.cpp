#include "tools/scene_print.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <cstdio>

#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qartore/render/terminal.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace scene_print {

using namespace qartore;

std::optional<scene::TypeRegistry> prepare(std::string_view tool, render::OutputColorMode mode) {
  qarto::game_resources::install();
  qarto::render::resources()->set_color_mode(mode);
  auto registry = qarto::registry::full_registry();
  if (!registry) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(tool.size()), tool.data(),
                 registry.error().message().c_str());
    return std::nullopt;
  }
  return std::move(*registry);
}

bool print_node(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId shown, core::Size2i size,
                render::OutputColorMode mode, float time) {
  const auto resources = qarto::render::resources();
  renderer::Renderer renderer;
  renderer.begin_frame();
  const renderer::SharedBuffer frame =
      renderer.render_scene(scene, registry, shown, size.width, size.height, [&](core::NodeId) {
        renderer::RenderContext context;
        context.resources = resources.get();
        context.time = time;
        return context;
      });
  renderer.end_frame();
  if (!frame) return false;
  render::FdTerminalOutput out(STDOUT_FILENO);
  render::TerminalRenderer writer(mode);
  if (!writer.draw(out, *frame)) return false;
  (void)out.write(fmt::format("\x1b[{};1H", frame->height() + 1));
  return true;
}

}  // namespace scene_print
