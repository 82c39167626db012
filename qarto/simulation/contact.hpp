// Contact geometry: the small lookups and shapes the world's contact regions
// share. Who owns a contact (a `sim.area` is its parent's), its shape word,
// the damage and effect settings of its node, marked cells compiled into
// rectangles, when a moving box first touches a fixed one, and how far a
// node's regions reach.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/simulation/region.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// The damage and effect settings of one region's node.
struct RegionEffect {
  std::string effect;          // `contact.effect`, "" when absent
  std::string damage;          // `contact.damage`, "" when absent
  std::string damage_targets;  // `contact.damage_targets`, "snake" when absent
  std::string sound;           // `contact.sound`, "" when absent
  // False only while `contact.damage_when` is "descending" and the node is not
  // `contact.descending`.
  bool damage_in_force = true;
  friend bool operator==(const RegionEffect&, const RegionEffect&) = default;
};

// A compiled mask's rectangle in its owner's cells, with the headroom of the
// cells it covers.
struct MaskRectangle {
  qartore::core::Rect2i rect;
  std::int32_t headroom = 0;
  friend constexpr bool operator==(const MaskRectangle&, const MaskRectangle&) = default;
};

// Cells from `start` rightwards on one row.
struct HorizontalRun {
  Vec2i start;
  std::int32_t length = 1;
  std::int32_t headroom = 0;  // 0 outside the headroom form
  friend constexpr bool operator==(const HorizontalRun&, const HorizontalRun&) = default;
};

// The parent of a `sim.area`, the node itself otherwise; none for a missing
// node or a parentless area.
std::optional<NodeId> contact_owner(const qartore::scene::Scene& scene, NodeId node);
// The stored `contact.shape` text, "none" when it is not a stored String.
std::string_view contact_shape(const qartore::scene::SceneNode& node);
// The node itself when it exists and has a shape other than "none".
std::optional<NodeId> primary_contact(const qartore::scene::Scene& scene, NodeId node);

// None for a missing node or shape "none".
std::optional<RegionEffect> region_effect(const qartore::scene::Scene& scene, NodeId node);
// `region_effect`, shared, when its effect, damage or sound says anything.
std::shared_ptr<const RegionEffect> contact_effect(const qartore::scene::Scene& scene, NodeId node);

// Distinct points sorted by (y, x) and joined into runs, row by row.
std::vector<HorizontalRun> horizontal_runs(std::span<const Vec2i> points);
// The same with one headroom per point (negative counts as 0, missing as 0);
// a run holds points of one headroom.
std::vector<HorizontalRun> horizontal_runs_with_headroom(std::span<const Vec2i> points,
                                                         std::span<const std::int32_t> headrooms);
// Runs stacked into rectangles: a run continues the rectangle of the same x,
// length and headroom that ends on the row above it. In opening order.
std::vector<MaskRectangle> mask_rectangles(std::span<const Vec2i> points, std::span<const std::int32_t> headrooms);

// When, within the step (0 to 1), the moving box moved by `motion` first
// overlaps the fixed box strictly; none when it never does.
std::optional<float> swept_contact_time(const BodyBounds& moving, Vec2f motion, const BodyBounds& fixed);

// The union of the node's regions read without a world (x and y; z 0, depth 1).
std::optional<qartore::core::Box3i> contact_local_bounds(const qartore::scene::Scene& scene, NodeId node);

}  // namespace qarto::simulation
