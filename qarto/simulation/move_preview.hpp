// The preview of a snake about to step in this step's movement batch: the
// shape move tests read it to let a snake follow another that moves away.
#pragma once

#include <map>
#include <optional>

#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"

namespace qarto::simulation {

// One snake about to step this batch.
struct SnakeMovePreview {
  std::optional<qartore::core::Vec2i> vacated_tail;  // the tail cell it leaves
  qartore::core::Vec2i head;                         // where its head is
  qartore::core::Vec2i next;                         // where its head goes
  friend constexpr bool operator==(const SnakeMovePreview&, const SnakeMovePreview&) = default;
};

// Ascending by snake.
using SnakeMovePreviews = std::map<qartore::core::NodeId, SnakeMovePreview>;

}  // namespace qarto::simulation
