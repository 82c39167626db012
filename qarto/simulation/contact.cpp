/*
 * Answers two kinds of question about contacts: what a scene node's settings say, and what shape
 * or moment a contact has. The setting lookups go through attribute slots, and the effect lookups
 * first build a view that borrows the node's texts, copied into an owned effect only when one must
 * outlive the node's state. Marked cells are sorted, stripped of repeats, joined into runs along
 * each row and then stacked into rectangles, and each stage relies on the order the one before
 * leaves. The sweep test is separate arithmetic on two boxes and reads no scene.
 */
#include "qarto/simulation/contact.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::scene::Scene;
using qartore::scene::SceneNode;

namespace {

bool row_major(Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

// Joins sorted, distinct (point, headroom) pairs into runs of one headroom.
template <typename Pair>
std::vector<HorizontalRun> join_runs(std::span<const Pair> pairs) {
  std::vector<HorizontalRun> runs;
  for (const auto& [point, headroom] : pairs) {
    if (!runs.empty()) {
      // Only the latest run can grow, so the pairs must arrive row by row and left to right. With
      // equal headroom, (2,5), (3,5), (5,5) give a run of length 2 at x 2 and one of length 1 at x
      // 5. The sum is taken in 64 bits so that a run ending at the largest x cannot overflow.
      HorizontalRun& last = runs.back();
      if (last.start.y == point.y && last.headroom == headroom &&
          std::int64_t{last.start.x} + last.length == point.x) {
        ++last.length;
        continue;
      }
    }
    runs.push_back({point, 1, headroom});
  }
  return runs;
}

// The slab test of one axis; false when the interval closes.
bool narrow(float lo_moving, float hi_moving, float lo_fixed, float hi_fixed, float motion, float& entry,
            float& exit) {
  // Without motion the axis sets no times and would divide by zero: the boxes either overlap on it
  // throughout the step or never do.
  if (motion == 0.0f) return hi_moving > lo_fixed && lo_moving < hi_fixed;
  // The times at which the leading and trailing edges pass; negative motion swaps them, hence the
  // min and max below. A span 0 to 2 moving by 10 towards 5 to 7 enters at 0.3 and leaves at 0.7.
  const float a = (lo_fixed - hi_moving) / motion;
  const float b = (hi_fixed - lo_moving) / motion;
  entry = std::fmax(entry, std::fmin(a, b));
  exit = std::fmin(exit, std::fmax(a, b));
  // Strict, so a box that only reaches the other's edge at the end of the step, entry 1 and exit
  // 1, does not count as touching.
  return entry < exit;
}

}  // namespace

std::optional<NodeId> contact_owner(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  if (!node) return std::nullopt;
  // One level only: an area whose parent is itself an area yields that parent, not the node above
  // it.
  if (node->node_type() == area_type()) return node->parent();
  return id;
}

std::string_view contact_shape(const SceneNode& node) {
  thread_local const AttributeSlot slot(attr_contact_shape());
  const AttributeValue* value = slot.find(node);
  const std::string* text = value ? value->get_if<std::string>() : nullptr;
  // The view borrows the node's stored string, so it must not be kept past a change to that
  // attribute.
  return text ? std::string_view(*text) : std::string_view("none");
}

std::optional<NodeId> primary_contact(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  if (!node || contact_shape(*node) == "none") return std::nullopt;
  return id;
}

namespace {

// Read for every region of every node that moved, at every index build.
struct EffectSlots {
  AttributeSlot shape{attr_contact_shape()};
  AttributeSlot effect{attr_contact_effect()};
  AttributeSlot damage{attr_contact_damage()};
  AttributeSlot damage_targets{attr_contact_damage_targets()};
  AttributeSlot sound{attr_contact_sound()};
  AttributeSlot damage_when{attr_contact_damage_when()};
  AttributeSlot descending{attr_contact_descending()};
};

// A region's effect as the node's texts, in place.
struct EffectView {
  std::string_view effect, damage, damage_targets, sound;
  bool damage_in_force = true;

  // Decides whether a kept copy may stand in for this node's effect, so it must cover each field
  // of `RegionEffect`; one left out would make differing effects share a copy.
  bool same_as(const RegionEffect& e) const {
    return e.effect == effect && e.damage == damage && e.damage_targets == damage_targets && e.sound == sound &&
           e.damage_in_force == damage_in_force;
  }
  RegionEffect made() const {
    return {std::string(effect), std::string(damage), std::string(damage_targets), std::string(sound), damage_in_force};
  }
};

std::optional<EffectView> effect_view(const Scene& scene, NodeId id) {
  thread_local const EffectSlots slots;
  const SceneNode* node = scene.node(id);
  if (!node || slots.shape.read_str(*node, "none") == "none") return std::nullopt;
  EffectView view;
  view.effect = slots.effect.read_str(*node, "");
  view.damage = slots.damage.read_str(*node, "");
  view.damage_targets = slots.damage_targets.read_str(*node, "snake");
  view.sound = slots.sound.read_str(*node, "");
  // With `contact.damage_when` absent the damage is in force; only the word "descending" makes it
  // depend on the flag, which counts as false when absent.
  view.damage_in_force = slots.damage_when.read_str(*node, "always") != "descending" ||
                         slots.descending.read_bool(*node, false);
  return view;
}

}  // namespace

std::optional<RegionEffect> region_effect(const Scene& scene, NodeId id) {
  const std::optional<EffectView> view = effect_view(scene, id);
  if (!view) return std::nullopt;
  return view->made();
}

std::shared_ptr<const RegionEffect> contact_effect(const Scene& scene, NodeId id) {
  const std::optional<EffectView> view = effect_view(scene, id);
  // The targets are left out of this test because they read "snake" even on a node that sets
  // nothing, which would give every shaped node an effect.
  if (!view || (view->effect.empty() && view->damage.empty() && view->sound.empty())) return nullptr;
  // A world holds a few kinds of effect, read again for every region of every
  // node that moves: equal effects share one copy (regions compare them by
  // value, so sharing changes nothing), kept per thread up to a bound. The
  // node's texts are compared in place; a copy is made only for a new kind.
  constexpr std::size_t kept_effects = 64;
  thread_local std::vector<std::shared_ptr<const RegionEffect>> made;
  for (const auto& kept : made) {
    if (view->same_as(*kept)) return kept;
  }
  // Clearing drops only this list's references, and regions holding an effect keep it alive. An
  // equal effect made afterwards is a new object, so a differing pointer does not prove a
  // differing effect.
  if (made.size() == kept_effects) made.clear();
  made.push_back(std::make_shared<const RegionEffect>(view->made()));
  return made.back();
}

std::vector<HorizontalRun> horizontal_runs(std::span<const Vec2i> points) {
  std::vector<std::pair<Vec2i, std::int32_t>> pairs;
  pairs.reserve(points.size());
  for (const Vec2i p : points) pairs.emplace_back(p, 0);
  // Sorting by point alone is enough to bring repeats together, since every headroom here is 0.
  std::ranges::sort(pairs, row_major, &std::pair<Vec2i, std::int32_t>::first);
  const auto repeated = std::ranges::unique(pairs);
  pairs.erase(repeated.begin(), repeated.end());
  return join_runs<std::pair<Vec2i, std::int32_t>>(pairs);
}

std::vector<HorizontalRun> horizontal_runs_with_headroom(std::span<const Vec2i> points,
                                                         std::span<const std::int32_t> headrooms) {
  std::vector<std::pair<Vec2i, std::int32_t>> pairs;
  pairs.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    pairs.emplace_back(points[i], i < headrooms.size() ? std::max(headrooms[i], 0) : 0);
  // Headroom takes part in the order so that exact repeats become neighbours for `unique`. A point
  // given with two different headrooms keeps both pairs, and they end up in separate runs that
  // overlap on that cell.
  std::ranges::sort(pairs, [](const auto& a, const auto& b) {
    return std::tie(a.first.y, a.first.x, a.second) < std::tie(b.first.y, b.first.x, b.second);
  });
  const auto repeated = std::ranges::unique(pairs);
  pairs.erase(repeated.begin(), repeated.end());
  return join_runs<std::pair<Vec2i, std::int32_t>>(pairs);
}

std::vector<MaskRectangle> mask_rectangles(std::span<const Vec2i> points, std::span<const std::int32_t> headrooms) {
  const std::vector<HorizontalRun> runs =
      headrooms.empty() ? horizontal_runs(points) : horizontal_runs_with_headroom(points, headrooms);
  std::vector<MaskRectangle> rectangles;
  // Maps x, length and headroom to the newest rectangle of that form. It holds places in the list
  // rather than pointers, because a later `push_back` may move the rectangles.
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::size_t> open;
  for (const HorizontalRun& run : runs) {
    const auto key = std::make_tuple(run.start.x, run.length, run.headroom);
    const auto it = open.find(key);
    if (it != open.end()) {
      MaskRectangle& r = rectangles[it->second];
      // Runs come in rising rows, so a rectangle grows only if it ends exactly where this run
      // starts. Equal runs on rows 4, 5 and 7 give a rectangle of height 2 at row 4 and one of
      // height 1 at row 7, which replaces the first as the open one.
      if (std::int64_t{r.rect.origin.y} + r.rect.size.height == run.start.y) {
        ++r.rect.size.height;
        continue;
      }
    }
    rectangles.push_back({{run.start, {run.length, 1}}, run.headroom});
    open.insert_or_assign(key, rectangles.size() - 1);
  }
  return rectangles;
}

std::optional<float> swept_contact_time(const BodyBounds& moving, Vec2f motion, const BodyBounds& fixed) {
  // Both axes narrow this one interval, so the boxes must overlap on x and y at the same time: 0.3
  // to 0.7 on x with 0.5 to 1 on y gives 0.5. Starting the entry at 0 makes boxes that already
  // overlap report 0.
  float entry = 0.0f, exit = 1.0f;
  if (!narrow(moving.left, moving.right, fixed.left, fixed.right, motion.x, entry, exit)) return std::nullopt;
  if (!narrow(moving.top, moving.bottom, fixed.top, fixed.bottom, motion.y, entry, exit)) return std::nullopt;
  if (!(entry < exit)) return std::nullopt;
  return entry;
}

}  // namespace qarto::simulation
