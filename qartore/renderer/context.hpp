// The render context: the per-node inputs of a render hook that do not come
// from the scene (resources, depth weights, beat and clock, camera target,
// focus flags). A plain value, copied freely.
#pragma once

#include <cstdint>
#include <optional>

#include "qartore/core/vec.hpp"

namespace qartore::resources {
class RenderResources;
}

namespace qartore::renderer {

struct RenderContext {
  // Lent for the length of a render; none when the caller has none.
  resources::RenderResources* resources = nullptr;
  // The depth weight of one layer step in resolved layer keys.
  std::uint32_t layer_weight = 1;
  // The depth weight of one screen row, for requests sorted by row.
  std::uint32_t row_weight = 0;
  // The caller's running beat count.
  std::uint64_t beat = 0;
  // The caller's clock, in seconds.
  float time = 0.0f;
  std::optional<core::Vec2f> camera_target;
  bool focused = false;
  bool hovered = false;
  bool caret_visible = false;
};

}  // namespace qartore::renderer
