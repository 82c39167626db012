// A snake's accessories drawn around its picture: each accessory object is
// loaded through the thread's attachment catalog, its variant picked for the
// snake's width and facing, rendered (mirrored on both axes for a snake
// heading down or left) and placed with its handle on the snake's head mount.
// Only variants facing right and up are accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qartore/assets/path.hpp"
#include "qartore/attachment/layers.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"

namespace qarto::accessory {

// Where and how a snake wears its accessories, built by the caller for one
// snake.
struct AccessoryMount {
  // The head mount in buffer columns and rows (`head_mount_with_setback`).
  float x = 0.0f;
  float y = 0.0f;
  // The snake's width in cells.
  float width = 1.0f;
  qartore::core::Direction2 heading = qartore::core::Direction2::Right;
  friend bool operator==(const AccessoryMount&, const AccessoryMount&) = default;
};

// The row of a layer whose handle row `r` falls on the mount: r rounded half
// away from zero, except that a row exactly between two (within 1e-4) leans
// toward the snake's tail: down for a snake heading up, up for one heading
// down, so that the accessory sits on the head rather than above it; and up
// for one heading left, whose turned-round accessory hangs below the head,
// as the right-heading one's rounds down onto it.
std::int32_t layer_row(float r, qartore::core::Direction2 heading);

// The accessories' layers in path order, positioned relative to the snake
// picture's top-left cell. A path that does not load, has no variant for the
// width and facing, or draws nothing is skipped; without a catalog among the
// thread's resources there are none.
std::vector<qartore::attachment::AttachmentLayer> accessory_layers(const AccessoryMount& mount,
                                                                   std::span<const qartore::assets::AssetPath> paths,
                                                                   std::uint64_t beat);

// The accessories drawn into `buffer`, clipped to it.
void compose_accessories(qartore::render::Buffer& buffer, const AccessoryMount& mount,
                         std::span<const qartore::assets::AssetPath> paths, std::uint64_t beat);

// The snake's picture grown as far as its accessories reach, and where the
// input picture's top-left cell lies in it (never negative). Without layers
// a copy of the picture comes back at (0, 0); none when the grown picture
// cannot be made. The input is only read, so a caller may keep it as scratch.
std::optional<std::pair<qartore::render::Buffer, qartore::core::Vec2i>> compose_accessories_unclipped(
    const qartore::render::Buffer& buffer, const AccessoryMount& mount, std::span<const qartore::assets::AssetPath> paths,
    std::uint64_t beat);

}  // namespace qarto::accessory
