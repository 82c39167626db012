/*
 * Turns an appearance and one cell's surroundings into that cell's text and two colours, and
 * converts skins and schemes to and from names, numbers and JSON. For a cell on a trail,
 * `trail_cell_context` works out the neighbours' sides; `SnakeAppearance::cell` then takes its
 * colours from `body_colors` and its glyph from the tables here or from the flat, scales, skinny
 * and noodle functions. Skins are looked up by position in `skin_names`, so that table has to stay
 * in number order, just as the direction tables have to follow `Direction2`.
 */
#include "qarto/skins/skin.hpp"

#include <algorithm>
#include <cstddef>

#include "qartore/core/fatal.hpp"
#include "qartore/json/read.hpp"
#include "qarto/skins/geometry.hpp"
#include "qarto/skins/thin.hpp"

namespace qarto::skins {

namespace {

constexpr Color black{0, 0, 0};

// Base and shade colours by scheme variant (low three bits).
constexpr std::array<BodyColors, 8> scheme_colors{{
    {{255, 0, 0}, {128, 0, 0}},
    {{0, 0, 255}, {0, 0, 128}},
    {{0, 255, 0}, {0, 128, 0}},
    {{255, 255, 0}, {128, 128, 0}},
    {{255, 0, 255}, {128, 0, 128}},
    {{255, 150, 40}, {127, 75, 20}},
    {{82, 82, 82}, {41, 41, 41}},
    {{255, 255, 255}, {192, 192, 192}},
}};

// The same schemes among the sixteen standard colours, chosen rather than
// reduced: every scheme and its inversion a pair of its own, and no body or
// shade in the lawn's dark green, so the player's green snake keeps its edge
// on the ground. Orange is yellow over dark red (reduced, it was yellow's
// pair); green's shade is bright black.
constexpr Color red16{255, 0, 0}, dark_red16{128, 0, 0}, blue16{0, 0, 255}, dark_blue16{0, 0, 128};
constexpr Color green16{0, 255, 0}, yellow16{255, 255, 0}, dark_yellow16{128, 128, 0};
constexpr Color magenta16{255, 0, 255}, dark_magenta16{128, 0, 128};
constexpr Color white16{255, 255, 255}, grey16{192, 192, 192}, bright_black16{128, 128, 128};
// Row for row the counterpart of `scheme_colors`: one variant indexes either table, so a scheme
// moved in one must move in the other.
constexpr std::array<BodyColors, 8> scheme_colors16{{
    {red16, dark_red16},
    {blue16, dark_blue16},
    {green16, bright_black16},
    {yellow16, dark_yellow16},
    {magenta16, dark_magenta16},
    {yellow16, dark_red16},
    {bright_black16, black},
    {white16, grey16},
}};
// Classic's near-black green would vanish on every dark ground as black.
constexpr BodyColors classic16{bright_black16, bright_black16};
// Body and shade are the same here and in `classic16`, so inversion leaves both skins unchanged.
constexpr BodyColors sausage16{dark_yellow16, dark_yellow16};

// Keeps the order of `skin_names`, because the JSON reader's index into this list is used on that
// table.
constexpr std::array<std::string_view, 10> skin_name_texts = [] {
  std::array<std::string_view, 10> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = skin_names[i].name;
  return names;
}();
// In the order of `SkinScheme`: writing indexes by the enum's value, and reading takes index 0 as
// primary.
constexpr std::array<std::string_view, 2> scheme_names{"primary", "inverted"};

// Glyphs by direction, in the order up, down, left, right.
using DirectionGlyphs = std::array<std::string_view, 4>;

constexpr std::size_t at(Direction2 d) { return static_cast<std::size_t>(d); }
using qartore::core::is_vertical;

// Triangles pointing along the heading.
constexpr DirectionGlyphs triangle_glyphs{"▶ ", " ◀", "🭊🬿", "🭥🭚"};
// Blocks: the half block on the tail side of an even cell.
constexpr DirectionGlyphs block_glyphs{" ▀", "▄ ", "▀ ", " ▄"};
// Sausage: the rounded end facing a direction.
constexpr DirectionGlyphs sausage_caps{"🭃🭎", "🭔🭟", "🭮█", "█🭬"};

// With phase 10 the eyes are shut at ticks 43 and 44 (sums 53 and 54) and open again at 45.
bool blinking(const SnakeCellContext& c) { return eyes_shut(c.tick, c.phase); }

// True for the four left turns, such as tail left and head up: travelling right, then up. Those
// cells stay blank, while right turns and straight runs keep their triangle. A cell lacking either
// neighbour is no corner.
bool triangle_corner(const SnakeCellContext& c) {
  if (!c.toward_head || !c.toward_tail) return false;
  const Direction2 h = *c.toward_head;
  const Direction2 t = *c.toward_tail;
  return (h == Direction2::Up && t == Direction2::Left) || (h == Direction2::Down && t == Direction2::Right) ||
         (h == Direction2::Left && t == Direction2::Down) || (h == Direction2::Right && t == Direction2::Up);
}

// The order of the tests matters: head, lone cell and tail end return their caps first, leaving
// only body pieces for the straight and corner glyphs below.
std::string_view sausage_glyph(const SnakeCellContext& c) {
  if (c.eyes) return sausage_caps[at(c.toward_head.value_or(c.heading))];
  if (!c.toward_head && !c.toward_tail) return sausage_caps[at(opposite(c.heading))];
  // The tail end is rounded on the side away from the body: with the next cell above, the cap
  // faces down.
  if (c.toward_head && !c.toward_tail) return sausage_caps[at(opposite(*c.toward_head))];
  const Direction2 first = c.toward_head.value_or(c.heading);
  // The tail side can be read here, as a head side without a tail side has already returned.
  // Without a head side both values are the heading, which makes a straight piece.
  const Direction2 second = c.toward_head ? *c.toward_tail : c.heading;
  // On straight runs, textured even cells alternate with solid odd ones.
  const bool even = c.index % 2 == 0;
  if (is_vertical(first) && is_vertical(second)) return even ? "🭨🭪" : "██";
  if (!is_vertical(first) && !is_vertical(second)) {
    if (!even) return "██";
    return first == Direction2::Left ? "🮛█" : "█🮛";
  }
  // A corner depends on which two sides it joins, not on the direction of travel: head up with
  // tail left and head left with tail up both give "█◤".
  const Direction2 v = is_vertical(first) ? first : second;
  const Direction2 h = is_vertical(first) ? second : first;
  if (v == Direction2::Up) return h == Direction2::Left ? "█◤" : "◥█";
  return h == Direction2::Left ? "█◣" : "◢█";
}

}  // namespace

std::optional<SnakeSkin> snake_skin_from_name(std::string_view name) {
  for (const SkinName& entry : skin_names)
    if (entry.name == name) return entry.skin;
  return std::nullopt;
}

std::size_t skin_index(SnakeSkin skin) {
  const auto index = static_cast<std::size_t>(skin);
  if (index >= skin_names.size()) qartore::core::fatal("snake skin out of range");
  return index;
}

std::string_view skin_name(SnakeSkin skin) { return skin_names[skin_index(skin)].name; }

// The bound is tested on the full 64-bit number before it is used as an index, so 10 or a huge
// value gives none.
std::optional<SnakeSkin> snake_skin_from_number(std::uint64_t number) {
  if (number >= skin_names.size()) return std::nullopt;
  return skin_names[number].skin;
}

qartore::json::Result<SnakeSkin> read_snake_skin(const qartore::json::Node& node) {
  auto index = qartore::json::read_unit_variant(node, skin_name_texts, "enum SnakeSkin");
  if (!index) return std::unexpected(index.error());
  return skin_names[*index].skin;
}

// The name written is one `read_snake_skin` accepts. A skin outside the table stops the program in
// `skin_index`.
qartore::json::Value write_snake_skin(SnakeSkin skin) {
  return qartore::json::Value::string(std::string(skin_name(skin)));
}

qartore::json::Result<SkinScheme> read_skin_scheme(const qartore::json::Node& node) {
  auto index = qartore::json::read_unit_variant(node, scheme_names, "enum SkinScheme");
  if (!index) return std::unexpected(index.error());
  return *index == 0 ? SkinScheme::Primary : SkinScheme::Inverted;
}

qartore::json::Value write_skin_scheme(SkinScheme scheme) {
  return qartore::json::Value::string(std::string(scheme_names[static_cast<std::size_t>(scheme)]));
}

std::optional<Direction2> neighbour_side(qartore::core::Vec2i from, qartore::core::Vec2i to) {
  // Widened to 64 bits because cells at opposite ends of the 32-bit range would overflow the
  // subtraction. Rows grow downward, so a difference of -1 is up; the same cell and diagonal ones
  // match nothing.
  const std::int64_t dx = std::int64_t{to.x} - from.x;
  const std::int64_t dy = std::int64_t{to.y} - from.y;
  if (dx == 0 && dy == -1) return Direction2::Up;
  if (dx == 0 && dy == 1) return Direction2::Down;
  if (dx == -1 && dy == 0) return Direction2::Left;
  if (dx == 1 && dy == 0) return Direction2::Right;
  return std::nullopt;
}

SnakeCellContext trail_cell_context(std::span<const qartore::core::Vec2i> trail, std::size_t index,
                                    std::size_t count, Direction2 heading) {
  // Keeps every access inside the trail. A count below the trail's size hides the later cells, so
  // the last counted one gets no tail side.
  count = std::min(count, trail.size());
  SnakeCellContext context;
  context.index = index;
  if (index > 0 && index < count) context.toward_head = neighbour_side(trail[index], trail[index - 1]);
  if (index + 1 < count) context.toward_tail = neighbour_side(trail[index], trail[index + 1]);
  // For the trail (5,3), (4,3), (4,4), cell 1 has its head side right and its tail side down, so
  // it travels right whatever `heading` says.
  context.heading = context.toward_head.value_or(heading);
  context.eyes = index == 0;
  return context;
}

BodyColors SnakeAppearance::body_colors() const {
  const bool ansi16 = color_mode == qartore::render::OutputColorMode::Ansi16;
  // Variant 13 is scheme 5, orange. Only Ansi16 uses the sixteen-colour table; other modes take
  // the full colours.
  BodyColors colors = (ansi16 ? scheme_colors16 : scheme_colors)[variant % 8];
  if (skin == SnakeSkin::Classic) colors = ansi16 ? classic16 : BodyColors{classic_green, classic_green};
  if (skin == SnakeSkin::Sausage) colors = ansi16 ? sausage16 : BodyColors{sausage_brown, sausage_brown};
  // Swapped last, so `cell` can use body and shade without looking at the inversion.
  if (inverted) std::swap(colors.body, colors.shade);
  return colors;
}

SnakeCellLook SnakeAppearance::cell(const SnakeCellContext& c) const {
  const auto [p, s] = body_colors();
  const bool even = c.index % 2 == 0;
  // The stripes' background: every third cell in the shade.
  const Color stripe = c.index % 3 == 2 ? s : p;

  // Eyes replace the skin's own glyph. Classic and sausage fall through to the second switch,
  // which gives classic its plain block and sausage its rounded cap.
  if (c.eyes && skin != SnakeSkin::Classic && skin != SnakeSkin::Sausage) {
    // Both texts fill two columns, so a blink doesn't shift the row.
    const std::string_view eyes = blinking(c) ? "--" : "👀";
    switch (skin) {
      case SnakeSkin::Stripes: return {eyes, black, stripe};
      case SnakeSkin::Triangle:
      case SnakeSkin::Blocks:
      case SnakeSkin::Flat: return {eyes, s, p};
      case SnakeSkin::Noodle: return {eyes, p, p};
      default: return {eyes, black, p};
    }
  }

  switch (skin) {
    case SnakeSkin::Stripes: return {"  ", s, stripe};
    case SnakeSkin::Triangle:
      return {triangle_corner(c) ? std::string_view("  ") : triangle_glyphs[at(c.heading)], s, p};
    case SnakeSkin::Blocks: {
      if (!even) return {"  ", s, p};
      // A cell without a tail side takes the one behind it: heading right, the mark sits on the
      // left, "▀ ".
      const Direction2 tail = c.toward_tail.value_or(opposite(c.heading));
      return {block_glyphs[at(tail)], s, p};
    }
    case SnakeSkin::Flat: return {flat_glyph(c), s, p};
    case SnakeSkin::Solid: return {"  ", p, p};
    case SnakeSkin::Scales: return {scales_glyph(c), s, p};
    // On even cells the glyph has the colour of its ground, so it shows on odd cells only.
    case SnakeSkin::Skinny: return {skinny_glyph(c), even ? p : s, p};
    case SnakeSkin::Noodle: return {noodle_glyph(c), p, p};
    case SnakeSkin::Classic: return {"██", p, p};
    case SnakeSkin::Sausage: return {sausage_glyph(c), p, p};
  }
  // Reached only by a value outside the ten skins, which is drawn like solid.
  return {"  ", p, p};
}

}  // namespace qarto::skins
