// Visiting the nodes of a list of ids, as the actor rules do once or more per
// step over every node of the world. An ascending list (as `world_nodes`
// gives) is walked alongside the scene's ordered node map instead of looking
// each id up anew; any other order still works, a lookup at each step back.
#pragma once

#include <span>

#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// Calls visit(id, node) for each id whose node exists, in list order.
template <typename Visit>
void for_each_listed_node(const qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> ids,
                          Visit&& visit) {
  const auto& nodes = scene.nodes();
  auto at = nodes.begin();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const qartore::core::NodeId id = ids[i];
    if (i > 0 && id < ids[i - 1]) at = nodes.lower_bound(id);
    while (at != nodes.end() && at->first < id) ++at;
    if (at != nodes.end() && at->first == id) visit(id, at->second);
  }
}

}  // namespace qarto::simulation
