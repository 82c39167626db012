// Crushing, splitting and biting snakes. A crushing region or an eater that
// reaches cells in the middle of a snake cuts its trail at the first hit
// cell: the cells before the cut stay the snake (from three cells on, else it
// dies), the cells after it become a snake of their own (again from three
// cells on), and the cut-out cells go into the eater or, for a crush, stay
// behind as a squashed dead fragment. A snake that survives a crush, and the
// tail split off by it, are not crushed again until no crushing region
// touches them any more (`snake.crush_protected`).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/simulation/index.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::simulation {

// A trail cut in three: the cells before the cut, those after it (both in
// trail order) and how many were cut out.
struct SnakeSplit {
  std::vector<Vec2i> head;
  std::vector<Vec2i> tail;
  std::size_t removed = 0;
  friend bool operator==(const SnakeSplit&, const SnakeSplit&) = default;
};

// Cut at `index` (below the mask's length): the masked run around it goes,
// the cell at `index` always. Passed the first hit, the head is exactly the
// cells before it, and later hits after a gap stay in the tail.
SnakeSplit snake_split_at_mask(std::span<const Vec2i> trail, std::span<const bool> mask, std::size_t index);

// A crush of the cells by the crusher's region, with its sound; nothing for
// a snake that is gone, dying, protected or untouched.
SceneCommands snake_crush_commands(const qartore::scene::Scene& scene, NodeId victim, std::optional<NodeId> crusher,
                                   std::string_view sound, std::span<const Vec2i> cells);
// A bite of the cells out of the victim, which the eater eats as a meal of
// as many cells; the victim gets no protection and leaves no fragment.
SceneCommands snake_bite_cells_commands(const qartore::scene::Scene& scene, NodeId eater, NodeId victim,
                                        std::span<const Vec2i> cells);

// A living copy of the source made of the cells, reversed so that the old
// end is the new head: no player, not in the spotlight, `snake.split_from`
// naming the source. None for a missing source, no cells or a failed copy.
std::optional<qartore::scene::SerializedNode> split_tail_snake_node(const qartore::scene::Scene& scene,
                                                                   NodeId source, std::span<const Vec2i> cells);
// The same made a squashed corpse that removes itself when its death ends.
std::optional<qartore::scene::SerializedNode> squashed_fragment_node(const qartore::scene::Scene& scene,
                                                                    NodeId source, std::span<const Vec2i> cells);

// Two regions of the step that touch: positions in the index's region list.
using TouchingPair = std::pair<std::size_t, std::size_t>;
// Protection lifted, in ascending id order, from every protected snake of
// the index that no crushing region reaches in the touching pairs.
SceneCommands crush_recovery_commands(const qartore::scene::Scene& scene, const WorldIndex& index,
                                      std::span<const TouchingPair> touching);

}  // namespace qarto::simulation
