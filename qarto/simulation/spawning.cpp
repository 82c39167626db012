// Sections: the spawn area · footprints · food visibility · the free cell ·
// counting and placing.
#include "qarto/simulation/spawning.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/eating.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/node_walk.hpp"
#include "qarto/simulation/render.hpp"
#include "qarto/simulation/scene_stamp.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/shape.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/render/material.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::simulation {

using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::scene::Scene;
using qartore::scene::SceneNode;

namespace {

// --- the spawn area ----------------------------------------------------------

// The spawner's box, moved by its position, within its parent's box; depth ignored.
std::optional<Box3i> spawn_area(const SceneNode& spawner, const SceneNode& parent) {
  const Box3i own = spawner.effective_bounds();
  const qartore::core::Vec3i at = spawner.effective_position();
  const Box3i box{{own.origin.x + at.x, own.origin.y + at.y, 0}, {own.size.width, own.size.height, 1}};
  const Box3i outer = parent.effective_bounds();
  const Box3i limit{{outer.origin.x, outer.origin.y, 0}, {outer.size.width, outer.size.height, 1}};
  const std::optional<Box3i> area = box.intersection(limit);
  if (!area || area->size.width <= 0 || area->size.height <= 0) return std::nullopt;
  if (area->size.width > max_spawn_area_side || area->size.height > max_spawn_area_side) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
      qartore::core::report("qarto world: ", "spawn area of " + qartore::core::debug_repr(spawner.id()).compact() +
                                                 " spans more than 4096 x 4096 cells and spawns nothing");
    }
    return std::nullopt;
  }
  return area;
}

// --- footprints --------------------------------------------------------------

// The candidate's footprint at cell (0, 0); empty when it has none.
std::vector<BodyBounds> footprint(const SceneNode& candidate) {
  if (candidate.node_type() == snake_type()) {
    const SharedCoverage coverage = SnakeShapeState::read(candidate).coverage();
    if (!coverage) return {};
    std::vector<BodyBounds> runs = Coverage::union_with(*coverage);
    const Vec2i cell = sim_cell(candidate);
    for (BodyBounds& run : runs) {
      run = {run.left - static_cast<float>(cell.x), run.top - static_cast<float>(cell.y),
             run.right - static_cast<float>(cell.x), run.bottom - static_cast<float>(cell.y)};
    }
    return runs;
  }
  const Box3i b = candidate.effective_bounds();
  const auto f = [](std::int64_t v) { return static_cast<float>(v); };
  return {{f(b.origin.x), f(b.origin.y), f(std::int64_t{b.origin.x} + b.size.width),
           f(std::int64_t{b.origin.y} + b.size.height)}};
}

BodyBounds moved(const BodyBounds& r, Vec2i by) {
  const float x = static_cast<float>(by.x);
  const float y = static_cast<float>(by.y);
  return {r.left + x, r.top + y, r.right + x, r.bottom + y};
}

// --- food visibility ---------------------------------------------------------

// The world as the player sees it and the food's own picture, to tell whether
// all of a food would show at a cell.
class FoodSpawnVisibility {
 public:
  static std::optional<FoodSpawnVisibility> build(const Scene& scene, const qartore::scene::TypeRegistry& registry,
                                                  NodeId parent, const SceneNode& food) {
    const SceneNode* parent_node = scene.node(parent);
    if (!parent_node) return std::nullopt;
    const qartore::core::Size3i size = parent_node->effective_bounds().size;
    const qartore::renderer::RenderContext context = registry.render_context();
    qartore::renderer::Renderer renderer;
    qartore::renderer::SharedBuffer view = renderer.render_scene_with_overrides(
        scene, registry, parent, size.width, size.height, [&](NodeId) { return context; },
        [](NodeId) -> std::optional<qartore::renderer::LayerRequest> { return std::nullopt; });
    if (!view) return std::nullopt;
    std::optional<qartore::renderer::LayerRequest> look = render_body(food, qartore::renderer::RenderContext{});
    if (!look || !look->buffer) return std::nullopt;
    FoodSpawnVisibility visibility;
    visibility.view_ = std::move(view);
    visibility.look_ = look->buffer;
    visibility.mode_ = look->material.depth_mode;
    visibility.depth_offset_ = look->depth.value;
    visibility.origin_ = food.effective_bounds().origin;
    visibility.z_ = food.local_position().z + visibility.origin_.z;
    visibility.layer_ = food.layer();
    visibility.layer_step_ = static_cast<std::int32_t>(registry.context_pair().layer_weight);
    visibility.row_step_ = static_cast<std::int32_t>(registry.context_pair().row_weight);
    return visibility;
  }

  // Every drawn cell of the food at (x, y) lands inside the view and passes
  // its depth test against what the view shows there.
  bool visible_at(Vec2i cell) const {
    const std::int64_t offset = std::int64_t{depth_offset_} + (std::int64_t{cell.y} + origin_.y) * row_step_ +
                                std::int64_t{layer_} * layer_step_;
    for (std::int32_t r = 0; r < look_->height(); ++r) {
      for (std::int32_t c = 0; c < look_->width(); ++c) {
        const qartore::render::Cell& own = *look_->get(c, r);
        if (own.glyph.is_empty() && !own.bg) continue;
        const std::int64_t x = std::int64_t{cell.x} + origin_.x + c;
        const std::int64_t y = std::int64_t{cell.y} + origin_.y - z_ + r;
        if (x < 0 || y < 0 || x >= view_->width() || y >= view_->height()) return false;
        const std::int64_t depth = own.depth + offset;
        const std::int32_t stored = view_->get(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))->depth;
        if (!passes(depth, stored)) return false;
      }
    }
    return true;
  }

 private:
  bool passes(std::int64_t incoming, std::int64_t stored) const {
    switch (mode_) {
      case qartore::render::DepthMode::Always: return true;
      case qartore::render::DepthMode::LessOrEqual: return incoming <= stored;
      case qartore::render::DepthMode::Equal: return incoming == stored;
      case qartore::render::DepthMode::GreaterOrEqual: return incoming >= stored;
    }
    return true;
  }

  qartore::renderer::SharedBuffer view_;
  std::shared_ptr<const qartore::render::Buffer> look_;
  qartore::render::DepthMode mode_ = qartore::render::DepthMode::GreaterOrEqual;
  std::int32_t depth_offset_ = 0;
  qartore::core::Vec3i origin_;
  std::int64_t z_ = 0;
  std::int32_t layer_ = 0;
  std::int32_t layer_step_ = 0;
  std::int32_t row_step_ = 0;
};

bool alive(const SceneNode& node) {
  thread_local const AttributeSlot state(attr_actor_state());
  return state.read_str(node, "alive") == "alive";
}

// `row[i] &= a[i] & b[i]` for flags of 0 or 1, eight at a time: the byte
// pointers may alias, so the compiler would go byte by byte.
void and_fits(std::uint8_t* row, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t r = 0, x = 0, y = 0;
    std::memcpy(&r, row + i, 8);
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    r &= x & y;
    std::memcpy(row + i, &r, 8);
  }
  for (; i < n; ++i) row[i] &= a[i] & b[i];
}

}  // namespace

// --- the free cell -----------------------------------------------------------

std::optional<Vec2i> random_free_spawn_cell(const Scene& scene, const qartore::scene::TypeRegistry& registry,
                                            NodeId spawner, NodeId parent, NodeId candidate, SimpleRng& rng) {
  const SceneNode* spawner_node = scene.node(spawner);
  const SceneNode* parent_node = scene.node(parent);
  if (!spawner_node || !parent_node) return std::nullopt;
  const std::optional<Box3i> area = spawn_area(*spawner_node, *parent_node);
  if (!area) return std::nullopt;

  ShapeMap shapes;
  std::vector<RegionSnapshot> regions = collect(scene, parent, shapes);
  std::erase_if(regions, [&](const RegionSnapshot& r) { return r.owner == spawner; });

  const SceneNode* candidate_node = scene.node(candidate);
  if (!candidate_node) return std::nullopt;
  const bool food = candidate_node->node_type() == food_type();
  const bool snake = candidate_node->node_type() == snake_type();
  const std::vector<BodyBounds> shape = footprint(*candidate_node);
  if (snake && shape.empty()) return std::nullopt;
  std::optional<FoodSpawnVisibility> visibility;
  if (food) {
    visibility = FoodSpawnVisibility::build(scene, registry, parent, *candidate_node);
    if (!visibility) return std::nullopt;
  }

  const float left = static_cast<float>(area->origin.x);
  const float top = static_cast<float>(area->origin.y);
  const float right = static_cast<float>(std::int64_t{area->origin.x} + area->size.width);
  const float bottom = static_cast<float>(std::int64_t{area->origin.y} + area->size.height);
  // Where the whole footprint may go, for the whole area at once: each part
  // clears the cells it would leave the area from (its sides moved by a
  // column or a row lie outside the area's, decided once per column and
  // per row) and those where it meets a region. A snake has a part per run
  // of its body, and asking each part at each cell of a wide area was most
  // of a spawn's cost.
  const auto width = static_cast<std::size_t>(area->size.width);
  const auto height = static_cast<std::size_t>(area->size.height);
  std::vector<std::uint8_t> fits(width * height, 1);
  std::vector<std::uint8_t> column_fits(width);
  for (const BodyBounds& part : shape) {
    const std::vector<std::uint8_t> unblocked = free_placements(regions, part, *area);
    for (std::size_t dx = 0; dx < width; ++dx) {
      const BodyBounds r = moved(part, {area->origin.x + static_cast<std::int32_t>(dx), 0});
      column_fits[dx] = r.left >= left && r.right <= right ? 1 : 0;
    }
    for (std::size_t dy = 0; dy < height; ++dy) {
      std::uint8_t* row = fits.data() + dy * width;
      const BodyBounds r = moved(part, {0, area->origin.y + static_cast<std::int32_t>(dy)});
      if (!(r.top >= top && r.bottom <= bottom)) {
        std::fill_n(row, width, std::uint8_t{0});
        continue;
      }
      and_fits(row, column_fits.data(), unblocked.data() + dy * width, width);
    }
  }
  std::vector<Vec2i> free;
  for (std::int32_t dy = 0; dy < area->size.height; ++dy) {
    for (std::int32_t dx = 0; dx < area->size.width; ++dx) {
      const Vec2i cell{area->origin.x + dx, area->origin.y + dy};
      if ((food || snake) && (cell.x & 1) != 0) continue;
      if (fits[static_cast<std::size_t>(dy) * width + static_cast<std::size_t>(dx)] == 0) continue;
      if (visibility && !visibility->visible_at(cell)) continue;
      free.push_back(cell);
    }
  }
  if (free.empty()) return std::nullopt;
  const std::uint64_t drawn = rng.next() >> 32;
  return free[drawn % free.size()];
}

// --- counting and placing ----------------------------------------------------

namespace {

// What the count by kind reads of one node.
struct KindLook {
  FoodKind kind = FoodKind::None;
  bool living = false;  // alive, and not a chick's corpse
};

KindLook read_kind_look(const SceneNode& node) {
  thread_local const AttributeSlot kind(attr_edible_kind()), stage_slot(attr_chick_stage());
  KindLook look{parse_food_kind(kind.read_str(node, "none")), false};
  if (look.kind == FoodKind::None) return look;
  look.living = alive(node);
  if (look.living && node.node_type() == chick_type()) {
    const qartore::attributes::AttributeValue* stage = stage_slot.find(node);
    const std::string* text = stage ? stage->get_if<std::string>() : nullptr;
    look.living = !(text && *text == "corpse");
  }
  return look;
}


// One node that can count, with what was last read of it. A node holds an
// attribute only when its type declares it (writing any other fails), so the
// look changes only with a write of a declared one: the writes counted for
// the kind, the state and the stage stand for the look. Moving actors change
// their node's version at every step; these counts stand still.
struct KindCandidate {
  NodeId id;
  std::size_t kind = undeclared_spec, state = undeclared_spec, stage = undeclared_spec;  // spec indices
  std::uint64_t read_at = 0;  // 1 + the writes counted when read; 0: never read
  KindLook look;

  std::uint64_t writes(const SceneNode& node) const {
    return 1 + std::uint64_t{node.writes_of(kind)} + node.writes_of(state) + node.writes_of(stage);
  }
};

// The nodes of one world that can ever count by kind. Which nodes lie in the
// world (and in no world inside it) and which types declare a kind change
// only with the structure or a node's type, and both move the lookup
// counter, as does a retyping, which also restarts a node's write counts:
// while the counter stands the list stands, and a count re-reads only the
// listed nodes written since, instead of walking the whole world at every
// step.
struct KindCandidates {
  NodeId world;
  std::vector<KindCandidate> nodes;  // ascending ids
};

struct KindCandidateLists {
  SceneStamp stamp;
  // One per world counted at this counter value; a game has one or a few.
  std::vector<KindCandidates> worlds;
};

KindCandidates list_kind_candidates(const Scene& scene, NodeId world) {
  KindCandidates out{world, {}};
  const qartore::attributes::AttributeId& kind = attr_edible_kind();
  const qartore::attributes::AttributeId& state = attr_actor_state();
  const qartore::attributes::AttributeId& stage = attr_chick_stage();
  thread_local const AttributeSlot kind_slot(kind);
  // The places of the three ids in each spec list met, found once: the
  // candidates are a few types' nodes, and finding a place compares ids.
  struct Places {
    const std::vector<qartore::attributes::AttributeSpec>* specs;
    std::size_t kind, state, stage;
  };
  std::vector<Places> known;
  const std::shared_ptr<const std::vector<NodeId>> ids = shared_world_node_ids(scene, world);
  for_each_listed_node(scene, *ids, [&](NodeId id, const SceneNode& node) {
    // A node holds every attribute its type declares (at the default until
    // written), and only those: the kind is stored exactly where it can be.
    if (id == world || !kind_slot.find(node) || world_for_node(scene, id) != world) return;
    const auto* specs = &node.specs();
    auto at = std::ranges::find(known, specs, &Places::specs);
    if (at == known.end()) {
      at = known.insert(known.end(), {specs, spec_index(node, kind), spec_index(node, state), spec_index(node, stage)});
    }
    out.nodes.push_back({id, at->kind, at->state, at->stage, 0, KindLook{}});
  });
  return out;
}

KindCandidates& kind_candidates(const Scene& scene, NodeId world) {
  thread_local SceneMemos<KindCandidateLists> memos;
  KindCandidateLists& lists = memos.of(scene);
  if (lists.stamp.renew(scene)) lists.worlds.clear();
  const auto found = std::ranges::find(lists.worlds, world, &KindCandidates::world);
  if (found != lists.worlds.end()) return *found;
  return lists.worlds.emplace_back(list_kind_candidates(scene, world));
}

}  // namespace

std::uint32_t active_spawn_count(const Scene& scene, NodeId spawner) {
  const SceneNode* spawner_node = scene.node(spawner);
  // Counted for every spawner at every step, over every node of the scene.
  thread_local const AttributeSlot population_kind(attr_spawner_population_kind()), spawn_source(attr_spawn_source());
  const std::string_view kind_text = spawner_node ? population_kind.read_str(*spawner_node, "") : "";
  std::uint32_t count = 0;
  if (kind_text.empty()) {
    const std::string source = std::to_string(spawner.value);
    for (const auto& [id, node] : scene.nodes()) {
      const qartore::attributes::AttributeValue* value = spawn_source.find(node);
      const std::string* text = value ? value->get_if<std::string>() : nullptr;
      if (text && *text == source && alive(node)) ++count;
    }
    return count;
  }
  const std::optional<NodeId> world = world_for_node(scene, spawner);
  if (!world) return 0;
  const FoodKind kind = parse_food_kind(kind_text);
  for (KindCandidate& candidate : kind_candidates(scene, *world).nodes) {
    const SceneNode* node = scene.node(candidate.id);
    if (!node) qartore::core::fatal("kind candidate missing while the scene's structure stood");
    const std::uint64_t writes = candidate.writes(*node);
    if (candidate.read_at != writes) {
      candidate.look = read_kind_look(*node);
      candidate.read_at = writes;
    }
    const KindLook& look = candidate.look;
    if (look.kind != FoodKind::None && look.living && food_kind_matches(look.kind, kind)) ++count;
  }
  return count;
}

bool has_sim_position(const Scene& scene, NodeId node) {
  const SceneNode* found = scene.node(node);
  return found && found->get_attribute(attr_sim_position()).has_value();
}

void place_spawned_node_at(qartore::scene::SerializedNode& node, Vec2i cell, bool sim_position) {
  node.attributes.erase(qartore::scene::attr_node_name());
  node.attributes.erase(qartore::scene::attr_render_boundary());
  if (sim_position) {
    node.set(attr_sim_position(), qartore::attributes::AttributeValue(
                                      qartore::core::Vec3f{static_cast<float>(cell.x), static_cast<float>(cell.y), 0.0f}));
  }
  node.set(qartore::scene::attr_local_position(), qartore::attributes::AttributeValue(qartore::core::Vec3i{cell.x, cell.y, 0}));
}

}  // namespace qarto::simulation
