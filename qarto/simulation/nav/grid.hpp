// The navigation grid: a read-only snapshot of one world made for the
// computer-controlled snakes and chickens at the start of a controller pass.
// It answers which cells are blocked or occupied, where snake bodies lie and
// whose they are, what each snake may eat and where, where a chicken may
// stand, and from which head cells a snake covers a target; it caches the
// step checks (step.cpp) and hands the path searches (search.hpp) their lattice.
//
//   Step, NavCell, BodyCover, ChickenProbe   small values
//   NavSnake                                 one snake as the grid sees it
//   NavGrid::build                           the eight build steps (scope "nav.build")
//   food and prey queries, target head cells, chicken ground
//   snake_step, projected_step, hop_open     the step checks (step.cpp)
//
// Cells are the world's: x to the right, y downwards. Snake heads sit on
// even columns, one horizontal lattice step being two columns; the lattice
// distance of two cells is |dy| + (|dx| + 1) / 2.
//
// A world of more than `max_cells` cells gets no grid (said once on standard
// error): its bounds come from scene data, and every per-cell buffer of the
// grid, its step cache and the search workspace would be sized by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/simulation/eating.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/nav/search.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/resources/borrow.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation::nav {

using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Rect2i;
using qartore::core::Vec2i;

// The answer of a step check.
enum class Step : std::uint8_t {
  Open = 0,     // the head may go there
  Bite = 1,     // it runs into something the snake may eat
  Blocked = 2,  // it may not go there
};

// Blocked: covered by a region that blocks a plain body.
enum class NavCell : std::uint8_t { Open = 0, Blocked = 1 };

// One snake segment lying on a cell.
struct BodyCover {
  std::size_t snake = 0;    // snake index in the grid
  std::size_t segment = 0;  // body segment; 0 is the head
  friend constexpr bool operator==(const BodyCover&, const BodyCover&) = default;
};

// A chicken as its controller asks about it.
struct ChickenProbe {
  NodeId node;
  Box3i feet;                  // relative to the chicken's cell; x, y, width, height used
  std::int32_t height = 1;     // `chicken.height`, at least 1
  bool avoid_hazards = false;  // also refuse ground that hurts chickens
  bool skip_bodies = false;    // `hop_open` passes over snake bodies
};

// The snake segments lying on each cell: one list sorted by cell, row by
// row, each cell's segments in the order the build met them. Flat, because a
// grid is built in most controller passes and a list per cell cost an
// allocation each.
class BodyCovers {
 public:
  // Empty when no segment lies on the cell.
  std::span<const BodyCover> at(Vec2i cell) const;
  bool contains(Vec2i cell) const { return !at(cell).empty(); }
  bool empty() const { return cells_.empty(); }
  // The covered cells, distinct, row by row.
  std::span<const Vec2i> cells() const { return cells_; }
  // `visit(cell, covers)` for each covered cell, row by row.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      visit(cells_[i], std::span<const BodyCover>(covers_.data() + starts_[i], starts_[i + 1] - starts_[i]));
    }
  }
  // From segments met in any order, each with its cell.
  static BodyCovers gather(std::vector<std::pair<Vec2i, BodyCover>> met);
  // The same into these lists, keeping their room; `met` is left in any order.
  void assign(std::vector<std::pair<Vec2i, BodyCover>>& met);

 private:
  std::vector<Vec2i> cells_;         // distinct, by (y, x)
  std::vector<std::size_t> starts_;  // into covers_, one past the last at the end
  std::vector<BodyCover> covers_;
};

struct NavSnake {
  NodeId node;
  std::vector<Vec2i> trail;  // head first
  std::int32_t width = 1;
  std::vector<std::int32_t> segment_widths;  // indexed by `BodyCover::segment`
  bool alive = true;
  Eating eating;
  // The head segment's region as the index holds it: relative to the head cell.
  std::optional<RegionSnapshot> head_region;
  SharedCoverage coverage;  // per segment, head first; null without a shape
  std::vector<Vec2i> block;  // the head's footprint, relative to the head, by (y, x)
  std::optional<BodyBounds> head_extent;  // the union of the head's mask, relative
  bool shaped = false;  // the grid's index holds its shape

  // From neck to head; none for a short trail or a neck that is no lattice step away.
  std::optional<Direction2> direction() const;
  // The footprint placed at a cell, in footprint order.
  std::vector<Vec2i> block_at(Vec2i at) const;
  // This snake's head is a danger to the other: it is alive and either the
  // other may not eat it or it may eat the other.
  bool head_threatens(const NavSnake& other) const;
};

// |dy| + (|dx| + 1) / 2, in 64 bits.
std::int64_t lattice_distance(Vec2i a, Vec2i b);

// The region hurts the category now: not a body part, not broken, with damage
// in force, a damage text, and a targets mask that admits the category.
bool hazard_targets(const RegionSnapshot& region, std::string_view category);

class NavGrid;

// What the ground regions (those that stand or hurt, snake segments aside)
// make of a grid: kept by a caller that builds grids of one world pass after
// pass, and taken again while the world's bounds and those regions, in index
// order, compare equal; every per-cell mark they give depends on them alone.
// It also keeps the last grid's body cells and its row sums: between two
// passes only the rows a head entered or a tail left differ, and only those
// rows are summed again. The sums are shared with the grid that made them and
// changed in place once no grid holds them any more (a grid lives for one
// controller pass), so a pass copies no per-cell buffer.
class GroundMemo {
 public:
  bool holds_any() const { return kept_; }
  // Takes back a grid its pass is done with: the next build fills its lists
  // and step caches again, keeping their room, rather than allocating some
  // forty of them. Its shared sums are let go at once, so that the next
  // build may change them in place.
  void recycle(NavGrid&& grid);

 private:
  friend class NavGrid;
  bool matches(NodeId world, const Rect2i& bounds, std::span<const RegionSnapshot> regions) const;

  bool kept_ = false;
  NodeId world_;
  Rect2i bounds_;
  std::vector<RegionSnapshot> regions_;
  std::shared_ptr<const std::vector<NavCell>> cells_;
  std::vector<std::uint8_t> occupied_;  // the ground's marks alone
  // The last grid's body cells (distinct, by (y, x)) and its `occupied_sums`,
  // made over the ground above; null until a grid kept them.
  std::vector<Vec2i> last_bodies_;
  std::shared_ptr<std::vector<std::int32_t>> last_sums_;

  // What the last build read of each node directly under the world other
  // than a snake, one entry per node of the world's id list: the same again
  // while the node's subtree version stands (every change of a node stamps
  // it), as long as the scene, its structure and the world's place do.
  // Food and eggs sit still for many passes; snakes move every pass and are
  // read each time.
  struct ActorRead {
    std::uint64_t stamp = 0;  // 0: read afresh
    std::optional<std::pair<Vec2i, Eating>> meal;  // present and edible: its cell and profile
    std::optional<Vec2i> egg;                      // present, unhatched chick: its cell
  };
  qartore::core::ContentVersion actors_scene_;
  std::uint64_t actors_revision_ = 0;
  NodeId actors_world_;
  qartore::core::Vec3i actors_origin_;
  std::vector<ActorRead> actors_;
  // The last grid's meal and edible actor counts: room for the next one's, grown once.
  std::size_t last_meals_ = 0;
  std::size_t last_actors_ = 0;
  // The grid handed back by `recycle`, emptied, when one waits. A copy of
  // the memo starts without one.
  struct Spare {
    std::unique_ptr<std::optional<NavGrid>> grid;
    Spare();
    Spare(const Spare&);
    Spare(Spare&&) noexcept;
    Spare& operator=(const Spare&);
    Spare& operator=(Spare&&) noexcept;
    ~Spare();
  };
  Spare spare_;
};

class NavGrid {
 public:
  // The most cells a grid covers.
  static constexpr std::int64_t max_cells = std::int64_t{4096} * 4096;

  // None when the world node is missing, its bounds are empty or larger than
  // `max_cells`, or an edible actor's place cannot be computed. With a memo,
  // the ground's marks are taken from it when they still hold, and it keeps
  // this build's otherwise.
  static std::optional<NavGrid> build(const qartore::scene::Scene& scene, NodeId world, GroundMemo* memo = nullptr);

  NavGrid(NavGrid&&) noexcept = default;
  NavGrid& operator=(NavGrid&&) noexcept = default;

  Rect2i bounds;
  // One per cell, row by row; shared with the memo and the other grids of the same ground.
  std::shared_ptr<const std::vector<NavCell>> cells;
  // Per row, (width + 1) running sums of occupied cells from the row's left
  // edge; shared with the memo, which sums again only the rows whose bodies changed.
  std::shared_ptr<const std::vector<std::int32_t>> occupied_sums;
  std::vector<NavSnake> snakes;               // ascending node id
  std::vector<Vec2i> food;                    // edible non-snakes, ascending node id
  std::vector<Vec2i> eggs;                    // unhatched chicks, ascending node id
  BodyCovers bodies;
  // Flat and sorted rather than hashed: a grid is built in most controller
  // passes, and a hash map cost an allocation per entry each time.
  std::vector<std::pair<Vec2i, Eating>> meals;  // edible non-snakes by (y, x), a cell's by ascending node id
  std::vector<std::pair<NodeId, Eating>> actors;  // every edible actor, snakes too, ascending node id
  std::optional<WorldIndex> world_index;

  bool contains(Vec2i cell) const { return bounds.contains(cell); }
  // Row-major from the origin; only for cells inside.
  std::size_t cell_index(Vec2i cell) const;
  std::size_t cell_count() const {
    return static_cast<std::size_t>(bounds.size.width) * static_cast<std::size_t>(bounds.size.height);
  }
  // Occupied cells in grid rows [r0, r1) and columns [c0, c1); r1 - r0 row lookups.
  std::int64_t occupied_in(std::int32_t r0, std::int32_t c0, std::int32_t r1, std::int32_t c1) const;

  // The lattice of a search over the grid's bounds; bad pitches or costs stop the program.
  SearchGrid search_grid(std::int32_t pitch_width, std::int32_t pitch_height, std::int32_t cost_width,
                         std::int32_t cost_height) const;

  // ---- Food and prey ----
  std::optional<std::size_t> snake_index(NodeId node) const;
  // The profiles of the edible non-snakes on the cell, by ascending node id.
  std::span<const std::pair<Vec2i, Eating>> meals_at(Vec2i cell) const;
  // The profile of an edible actor; null for any other node.
  const Eating* actor_eating(NodeId actor) const;
  // An invalid snake index stops the program in these three.
  bool can_eat_food(std::size_t snake, Vec2i cell) const;
  std::vector<Vec2i> food_targets(std::size_t snake) const;
  void food_targets(std::size_t snake, std::vector<Vec2i>& out) const;  // appends
  // Distinct, by (y, x).
  std::vector<Vec2i> meal_targets(const Eating& eater) const;
  // Cells covered by a living other snake's segment the snake may eat at that
  // width, row by row.
  std::vector<Vec2i> prey_cells(std::int32_t width, std::size_t snake) const;
  void prey_cells(std::int32_t width, std::size_t snake, std::vector<Vec2i>& out) const;  // appends
  // The actor's own width unless one is given.
  bool can_eat_actor(const NavSnake& snake, NodeId actor, std::optional<std::int32_t> width) const;
  bool has_body(Vec2i cell) const { return bodies.contains(cell); }

  // ---- Target head cells ----
  // The even-column head cells inside the grid from which the snake's
  // footprint covers a target, distinct, by (y, x); empty for an invalid index.
  std::vector<Vec2i> snake_target_positions(std::size_t snake, std::vector<Vec2i> targets) const;
  void snake_target_positions(std::size_t snake, std::span<const Vec2i> targets, std::vector<Vec2i>& out) const;

  // ---- Chickens ----
  // The chicken may stand with its cell at (x, y): its feet inside the grid,
  // on no blocking region (nor, when asked, a hurting one). Snake bodies do
  // not count here.
  bool chicken_ground(const ChickenProbe& probe, std::int32_t x, std::int32_t y) const;
  bool chicken_overlaps_body(const ChickenProbe& probe, std::int32_t x, std::int32_t y) const;

  // ---- Step checks (step.cpp) ----
  // Cached per snake, cell and hazard choice; outside cells and unknown
  // snakes are Blocked.
  Step snake_step(std::size_t snake, bool avoid_hazards, Vec2i cell) const;
  // The cheap check for a cell more than one lattice step from the head.
  Step projected_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                      bool avoid_hazards) const;
  // A chicken's hop of `distance` cells from `from`; passed cells need ground
  // (and, unless skipped, no snake body), the landing cell ground.
  bool hop_open(const ChickenProbe& probe, Vec2i from, Direction2 direction, std::int32_t distance,
                std::optional<std::int32_t> min_y) const;
  // One cell of a hop: the landing cell needs ground; a passed cell also no body.
  bool hop_cell_open(const ChickenProbe& probe, Vec2i cell, bool landing, std::optional<std::int32_t> min_y) const;

  // The world's own move check of a step beside the head, on a preview of
  // the moved body: what `snake_step` answers there, however it gets it.
  Step previewed_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                      bool avoid_hazards) const;

  // The cached answers of one snake: two bytes per cell, 255 for unknown (an
  // odd column's, Blocked at once, is never kept); empty before the first question.
  std::vector<std::uint8_t> cached_steps(std::size_t snake) const;

 private:
  friend class GroundMemo;
  NavGrid();
  // Empties the grid for the next build, its lists and caches keeping their room.
  void clear_keeping_room();

  Step computed_step(std::size_t snake, bool avoid_hazards, Vec2i cell) const;
  // The even-column cells of a row, and a cell's place among a snake's kept answers (even columns inside only).
  std::size_t lattice_columns() const;
  std::size_t lattice_slot(Vec2i cell) const;
  Step exact_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                  bool avoid_hazards) const;
  // A thin body's step that claims nothing near any region of another and
  // puts the head on none of its own segments: open without a preview, which
  // would cost the body's coverage, regions and pixels for a move mostly not
  // taken. False whenever that cannot be shown; the preview then decides.
  bool clear_thin_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                       bool avoid_hazards) const;
  bool hazardous_move(const WorldIndex& index, const NavSnake& snake, const PreparedSnakeMove& move) const;
  // The eating entry of the actor when the snake may eat it at the entry's own width.
  bool snake_eats(const NavSnake& snake, NodeId actor) const;

  // Per snake: the step answers, and what each index region does to its
  // head, which no cell changes: a search asks the same regions about
  // hundreds of cells.
  struct StepCache {
    std::vector<std::vector<std::uint8_t>> steps;
    std::vector<std::vector<std::uint8_t>> regions;
    std::vector<std::size_t> candidates;  // projected-step scratch, kept for its capacity
    std::vector<Vec2i> cells, redrawn;    // `clear_thin_step` scratch, likewise
    // The index regions that hurt snakes, each with its owner and world
    // rectangle; gathered at the first move check. Most worlds hold none or
    // a few, and a moved body region that no such rectangle overlaps cannot
    // meet one, so its index query is skipped.
    std::optional<std::vector<std::pair<NodeId, BodyBounds>>> snake_hazards;
  };
  // What the region does to the snake's head wherever the two overlap: no
  // part of it depends on where the head is placed. `region_effect_on_head`
  // keeps the answer per snake and index region.
  std::uint8_t head_effect(const NavSnake& snake, const RegionSnapshot& head, const RegionSnapshot& region) const;
  std::uint8_t region_effect_on_head(const NavSnake& snake, std::size_t snake_index, const RegionSnapshot& head,
                                     std::size_t region) const;
  // The projected check with each overlapped region's effect from `effect(index)`.
  template <typename Effect>
  Step placed_head_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                        bool avoid_hazards, Effect&& effect) const;
  // Lent only around a lookup or a store, so that checks may nest.
  std::unique_ptr<qartore::resources::BorrowCell<StepCache>> steps_;
};

}  // namespace qarto::simulation::nav
