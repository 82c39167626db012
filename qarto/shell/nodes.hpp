// Writing shell nodes by name: a missing node, a refused value or an
// attribute the node's type does not declare is ignored, because shell state
// that mirrors other state is simply written again next time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::shell {

// Sets the attribute of the node named `name` (the lowest id among equals).
void set_node_attr(qartore::scene::Scene& scene, std::string_view name, const qartore::attributes::AttributeId& id,
                   qartore::attributes::AttributeValue value);

// Sets the attribute of the node with that id.
void set_node_attr(qartore::scene::Scene& scene, qartore::core::NodeId node,
                   const qartore::attributes::AttributeId& id, qartore::attributes::AttributeValue value);

// Resizes the named node to width × height, keeping the origin and depth of
// its effective bounds (depth at least 1).
void set_node_bounds(qartore::scene::Scene& scene, std::string_view name, std::int32_t width, std::int32_t height);

// "SCORE " and the score zero-padded to six digits, negative as 0: the HUD's
// score without lives and the winner page's score.
std::string score_text(std::int32_t score);

}  // namespace qarto::shell
