/*
 * Draws the director's top page at the asked size. When the renderer gives no frame, the reason is
 * dropped and a blank buffer takes its place, so the caller sees an error only when that buffer
 * cannot be made either.
 */
#include "qarto/game_app/shell_frame.hpp"

#include <algorithm>
#include <limits>

#include "qarto/render/resources.hpp"

namespace qarto::game_app {

namespace {
// Clamps before the cast: 4294967295 becomes 2147483647, where a bare cast would give -1.
std::int32_t side(std::uint32_t cells) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(cells, std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

qartore::core::IoResult<qartore::renderer::SharedBuffer> render_shell_frame(
    shell::Director& director, const qartore::scene::TypeRegistry& registry, const scores::HighScores&,
    std::uint32_t width, std::uint32_t height, const shell::FrameTimes& times) {
  const auto context = [&](qartore::core::NodeId) {
    qartore::renderer::RenderContext made;
    made.beat = times.ticks;
    made.time = times.now;
    return made;
  };
  auto frame = director.renderer.render_scene(director.scene, registry, director.top_page(), side(width),
                                              side(height), context);
  if (frame) return frame;
  // A zero width or height is raised to 1 for the blank buffer only; render_scene above was given
  // the 0 itself.
  auto blank = qartore::render::Buffer::make(std::max(side(width), 1), std::max(side(height), 1));
  if (!blank) return std::unexpected(qartore::core::IoError::other("cannot make the shell frame"));
  return std::make_shared<const qartore::render::Buffer>(std::move(*blank));
}

void arm_shell_capture(shell::Director& director, const std::filesystem::path& path) {
  director.renderer.arm_capture(path.parent_path(), path.filename().string());
}

}  // namespace qarto::game_app
