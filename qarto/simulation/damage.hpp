// Damage rules: who a damaging region may hurt. A damage-targets mask names
// the kinds of actor it reaches: "snake", "chick", "chicken" (or "*").
#pragma once

#include <string_view>

#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// Whether the mask accepts the node: a `snake.node` is the word "snake", a
// `chick.node` "chick", a `chicken.node` "chicken"; any other node, or a
// missing one, is not accepted.
bool damage_mask_matches_node(const qartore::scene::Scene& scene, std::string_view mask, qartore::core::NodeId node);

}  // namespace qarto::simulation
