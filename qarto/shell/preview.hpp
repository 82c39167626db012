// How a toast looks at a moment of its play, drawn by a fresh shell over the
// built-in scene: for looking at the toast without earning an achievement.
#pragma once

#include <cstdint>

#include "qartore/assets/store.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::shell {

// The frame of width × height cells `seconds` into the toast of the
// achievement "A snaker's dozen" (a negative time counts as 0), at `ticks`
// tenths of a second, with an empty high-score table. Errors are those of
// building the shell and rendering its frame.
qartore::core::IoResult<qartore::renderer::SharedBuffer> render_toast_preview(
    const qartore::scene::TypeRegistry& registry, const qartore::assets::AssetStore& assets, std::uint32_t width,
    std::uint32_t height, float seconds, std::uint64_t ticks);

}  // namespace qarto::shell
