// The crossing mode's endless field: the strips dealt above the page's
// hand-made start (grass verges with food, roads with traffic, narrow
// reservations), their names, and the scene nodes they are built from. The
// session's own steps (configure, advance, deal, prune, rebase, camera,
// progress) live in crossing.cpp as `GameSession` members.
//
//   CrossingSegment, crossing_segment_for   one strip and the tier table
//   crossing_ten_way, crossing_coin          the generator's draws on the AI stream
//   crossing_segment_name, crossing_pinned   strip names; children never pruned nor shifted
//   board_node, crossing_food_node, crossing_segment_node   node builders
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::game::session::crossing {

// Every strip is this many columns wide.
inline constexpr std::int32_t strip_width = 120;
// The field is dealt this many rows above the chicken or the line.
inline constexpr std::int32_t deal_ahead_rows = 96;
// Nodes further than this below the line are pruned.
inline constexpr std::int32_t prune_behind_rows = 80;
// The world shifts down by this when the line nears the top of the range.
inline constexpr std::int32_t rebase_rows = 96;
inline constexpr float rebase_below = 160.0f;
// The line climbs this many rows a second; the chicken dies this far behind it.
inline constexpr float line_rows_per_second = 1.6f;
inline constexpr std::int32_t fall_behind_rows = 40;
// Where the line starts above the chicken, and where a chicken respawns below it.
inline constexpr std::int32_t line_start_rows = 30;
inline constexpr std::int32_t respawn_below_rows = 30;
inline constexpr float respawn_seconds = 1.5f;

enum class SegmentKind : std::uint8_t { Verge, Road, Reservation };
std::string_view segment_kind_text(SegmentKind kind);  // "verge", "road", "reservation"

// One generated strip.
struct CrossingSegment {
  SegmentKind kind = SegmentKind::Verge;
  std::int32_t height = 10;
  std::int32_t lanes = 0;
  // Roads only.
  float speed_min = 0.0f;
  float speed_max = 0.0f;
  float spawn_min_period = 0.0f;
  float spawn_max_period = 0.0f;
  bool leftward = false;
  // Verges only: 0, 1 (a seed) or 2 (a seed and a die).
  std::int32_t food = 0;
  friend bool operator==(const CrossingSegment&, const CrossingSegment&) = default;
};

// The strip a ten-way draw (0 to 9) picks for the rows climbed: the easy tier
// below 80, the middle one below 180, the hard one above.
CrossingSegment crossing_segment_for(std::int32_t rows_climbed, std::uint32_t draw);

// One step of the AI stream, then its upper 32 bits modulo 10.
std::uint32_t crossing_ten_way(std::uint64_t& state);
// One step of the AI stream, then a roll in [0, 1) below 0.5.
bool crossing_coin(std::uint64_t& state);

// "crossing.generated.0007.road": the number with at least four digits.
std::string crossing_segment_name(std::uint32_t number, SegmentKind kind);
// "crossing.grass" and the library ("lib." names) stay where they are.
bool crossing_pinned(std::string_view name);
// Dealt strips.
bool crossing_generated(std::string_view name);

// A 120-column grid board of two shades, without markings, ten by ten squares.
qartore::scene::SerializedNode board_node(std::string name, qartore::core::Vec3i position, std::int32_t layer,
                                          std::int32_t height, qartore::render::Color light,
                                          qartore::render::Color dark);
// A food sensor worth `points`, at an even column of the strip whose top is `strip_row`.
qartore::scene::SerializedNode crossing_food_node(std::string name, qartore::core::Vec3i position,
                                                  std::int32_t strip_row, std::string glyph, std::int32_t points,
                                                  qartore::render::Color colour);
// The strip's node, its top at `top_row`.
qartore::scene::SerializedNode crossing_segment_node(const std::string& name, std::int32_t top_row,
                                                     const CrossingSegment& segment);

}  // namespace qarto::game::session::crossing
