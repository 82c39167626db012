// What the previewers that draw one node of a scene share: the game's render
// resources in a chosen colour mode with the full registry, and the node
// drawn once to standard output.
#pragma once

#include <optional>
#include <string_view>

#include "qartore/core/vec.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace scene_print {

// Installs the game's render resources in `mode` and gives the full
// registry; a registry that cannot be built is reported under `tool`.
std::optional<qartore::scene::TypeRegistry> prepare(std::string_view tool, qartore::render::OutputColorMode mode);

// Draws `shown` at `size`, `time` seconds into its animations, to standard
// output in `mode`, and leaves the cursor on the row below; false when
// nothing could be drawn.
bool print_node(const qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
                qartore::core::NodeId shown, qartore::core::Size2i size, qartore::render::OutputColorMode mode,
                float time = 0.0f);

}  // namespace scene_print
