// The shell's picture for one frame, and a capture of it.
//
// SEAM: stands in for `Director::render_frame` and
// `Director::arm_render_capture` until the shell draws its own frame (pages,
// hosted games, transitions and toasts together). Until then the top page's
// scene is drawn alone, so hosted games do not show. Replace both functions'
// bodies with the Director's calls and delete this file's seam note.
#pragma once

#include <cstdint>
#include <filesystem>

#include "qarto/scores/scores.hpp"
#include "qarto/shell/director.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::game_app {

// The shell composed at width × height cells.
qartore::core::IoResult<qartore::renderer::SharedBuffer> render_shell_frame(
    shell::Director& director, const qartore::scene::TypeRegistry& registry, const scores::HighScores& scores,
    std::uint32_t width, std::uint32_t height, const shell::FrameTimes& times);

// Arms a capture of the next rendered frame into `path`.
void arm_shell_capture(shell::Director& director, const std::filesystem::path& path);

}  // namespace qarto::game_app
