// The pictures of bodies, chicks, chickens, splashes and lightning.
// Sections: shared · bodies and chicks · chickens · splashes · lightning.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "qarto/simulation/render.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/unicode/width.hpp"

namespace qarto::simulation {

using qartore::core::Vec2i;
using qartore::render::BufferBuilder;
using qartore::render::Color;
using qartore::render::TextStyle;
using qartore::renderer::LayerRequest;
using qartore::renderer::RenderContext;
using qartore::scene::SceneNode;

namespace {

// --- shared ------------------------------------------------------------------

constexpr Color pure_white{255, 255, 255};
// Own colours (emoji), and whatever lies beneath shows around them.
constexpr TextStyle uncoloured{};

TextStyle coloured(std::optional<Color> fg, std::optional<Color> bg = std::nullopt) { return {fg, bg, 0, {}}; }

// One extent of zero or less is enough, depth included, although the pictures use only width and
// height. Each render hook here asks this first, so a node without volume gives no layer even
// where the picture's size doesn't come from the bounds, as with splashes and lightning.
bool empty_bounds(const SceneNode& node) {
  const qartore::core::Size3i size = node.effective_bounds().size;
  return size.width <= 0 || size.height <= 0 || size.depth <= 0;
}

// The glyph repeated along every row, as many whole copies as fit.
void tile(BufferBuilder& builder, std::string_view glyph, const TextStyle& style) {
  // Held to at least 1, since a glyph of width zero would leave the column loop standing still
  // forever. The loop doesn't test whether the last copy fits: a two-column glyph in five columns
  // is tried at 0, 2 and 4, and the edge is left to `write_text`.
  const std::int32_t step = std::max(qartore::unicode::cluster_width(glyph), 1);
  for (std::int32_t row = 0; row < builder.height(); ++row) {
    for (std::int32_t column = 0; column < builder.width(); column += step) {
      builder.write_text(column, row, glyph, style);
    }
  }
}

// Placed like a snake's layer, the buffer's cells keeping their depth 0.
LayerRequest unstamped_layer(qartore::render::Buffer buffer, std::int32_t depth) {
  // The one depth set on the request stands for the whole picture, in place of the depth per row
  // that `flat_layer_at` stamps. Callers work it out as 2 × r + 1 for the row r where the thing
  // stands.
  LayerRequest request = placed_layer(std::move(buffer), 0, 0);
  request.depth = {depth};
  return request;
}

}  // namespace

// --- bodies and chicks -------------------------------------------------------

std::optional<LayerRequest> render_body(const SceneNode& node, const RenderContext&) {
  if (empty_bounds(node)) return std::nullopt;
  const std::string glyph = node.attr_string(attr_sim_glyph(), "#");
  const Color fg = node.attr_color(attr_sim_fg(), pure_white);
  const std::optional<Color> bg = node.attr_optional_color(attr_sim_bg());
  const qartore::core::Size3i size = node.effective_bounds().size;
  auto builder = BufferBuilder::make(size.width, size.height);
  if (!builder) return std::nullopt;
  tile(*builder, glyph, coloured(fg, bg));
  LayerRequest request = flat_layer_at(std::move(*builder).into_buffer(), 0, 0);
  const qartore::attributes::AttributeValue* mode = node.stored_attribute(attr_sim_depth_mode());
  // Must come after `flat_layer_at`, which sets its own depth test. A node without a usable mode
  // keeps that same greater_or_equal test.
  request.material.depth_mode = qartore::attributes::depth_mode_or(mode, qartore::render::DepthMode::GreaterOrEqual);
  return request;
}

std::optional<LayerRequest> render_chick(const SceneNode& node, const RenderContext& context) {
  if (empty_bounds(node)) return std::nullopt;
  const std::string stage = node.attr_string(attr_chick_stage(), "egg");
  const qartore::core::Size3i size = node.effective_bounds().size;
  auto builder = BufferBuilder::make(size.width, size.height);
  if (!builder) return std::nullopt;
  // The order of the cases matters: a corpse is settled first and so never blinks, then the zap
  // overrides whatever stage is left. A stage matching no case is drawn as an egg.
  if (stage == "corpse") {
    tile(*builder, "_", coloured(olive));
  } else {
    std::string_view glyph = "🥚";
    // Bones show on even beats only; on odd beats the later cases run, so a zapped egg alternates
    // between bone and egg.
    if (is_zap_animated(node) && context.beat % 2 == 0) {
      glyph = "🦴";
    } else if (stage == "chick") {
      // Only Left turns the chick; up, down and a missing direction share the right-hand glyph.
      const bool left = node.attr_direction(qartore::scene::attr_node_direction(), qartore::core::Direction2::Right) ==
                        qartore::core::Direction2::Left;
      glyph = left ? "🐤" : "🐥";
    } else if (stage == "hatching") {
      glyph = "🐣";
    }
    tile(*builder, glyph, uncoloured);
  }
  return flat_layer_at(std::move(*builder).into_buffer(), 0, 0);
}

// --- chickens ----------------------------------------------------------------

std::pair<Color, Color> chicken_colour_pair(std::string_view name, qartore::render::OutputColorMode mode) {
  struct Pair {
    std::string_view name;
    Color main;
    Color shade;
    // Sixteen colours, chosen: reduced, orange fell on yellow, the black
    // hen's shade on the dark ground's black and the green hen's body on
    // yellow; bright green stays the player's.
    Color main16;
    Color shade16;
  };
  constexpr Color red{255, 0, 0}, dark_red{128, 0, 0}, yellow{255, 255, 0}, dark_yellow{128, 128, 0};
  constexpr Color dark_green{0, 128, 0}, grey{192, 192, 192}, bright_black{128, 128, 128}, white{255, 255, 255};
  // In sixteen colours hens may share one colour but not both: orange and yellow have the same
  // yellow body and differ in dark red against dark yellow. A new row has to be checked against
  // the fallback pair below as well, white with bright black.
  static constexpr std::array<Pair, 7> pairs{{
      {"red", {235, 80, 60}, {150, 50, 40}, red, dark_red},
      {"orange", {235, 150, 50}, {160, 95, 30}, yellow, dark_red},
      {"yellow", {235, 215, 90}, {150, 135, 55}, yellow, dark_yellow},
      {"black", {90, 90, 100}, {50, 50, 55}, bright_black, bright_black},
      {"brown", {184, 112, 48}, {104, 58, 28}, dark_yellow, dark_red},
      {"green", {120, 200, 90}, {70, 120, 55}, dark_green, bright_black},
      {"greyblue", {140, 160, 200}, {85, 100, 130}, grey, bright_black},
  }};
  // Every mode other than Ansi16 takes the full colours.
  const bool ansi16 = mode == qartore::render::OutputColorMode::Ansi16;
  for (const Pair& pair : pairs) {
    if (pair.name == name) return ansi16 ? std::pair{pair.main16, pair.shade16} : std::pair{pair.main, pair.shade};
  }
  return ansi16 ? std::pair{white, bright_black} : std::pair{Color{230, 230, 230}, Color{140, 140, 140}};
}

std::optional<LayerRequest> render_chicken(const SceneNode& node, const RenderContext& context) {
  if (empty_bounds(node)) return std::nullopt;
  const std::string state = node.attr_string(attr_actor_state(), "alive");
  const qartore::core::Size3i size = node.effective_bounds().size;
  // The least size that holds the drawing, even if it exceeds the node's bounds. A living hen
  // fills columns 0 to 3; one lying flat needs five, two for the head and three for the
  // underscores. Standing pictures write rows 0 to 2.
  const std::int32_t width = std::max(size.width, state == "alive" ? 4 : 5);
  const std::int32_t height = std::max(size.height, 3);
  auto builder = BufferBuilder::make(width, height);
  if (!builder) return std::nullopt;
  // The default "white" is not in the table, so a hen without a colour gets the light grey
  // fallback. Without resources the full colours are used.
  const auto [main, shade] = chicken_colour_pair(node.attr_string(attr_chicken_color(), "white"),
                                                 context.resources ? context.resources->color_mode()
                                                                   : qartore::render::OutputColorMode::Truecolor);
  const std::string animation = node.attr_string(qartore::animator::attr_actor_animation(), "die");
  // Centres the two-column foot, rounding left: width 4 gives column 1, width 7 gives column 2.
  const std::int32_t feet = (width - 2) / 2;

  // On odd beats a zapped hen is drawn exactly like a living one, which makes the blink. Any other
  // state or animation but "alive" ends in the flat picture.
  const bool zapped = state == "dying" && animation == "zap";
  if (zapped && context.beat % 2 == 0) {
    builder->write_text(0, 0, "💀", uncoloured);
    builder->write_text(2, 1, "🦴", uncoloured);
    builder->write_text(feet, 2, "🦶", uncoloured);
  } else if (zapped || state == "alive") {
    builder->write_text(0, 0, "🐔", uncoloured);
    builder->write_text(3, 0, "🭑", coloured(main));
    builder->write_text(1, 1, "🭒", coloured(shade));
    builder->write_text(2, 1, "🭌", coloured(main));
    builder->write_text(3, 1, "🭝", coloured(shade));
    builder->write_text(feet, 2, "🦶", uncoloured);
  } else {
    // Lying flat on its last row.
    builder->write_text(0, height - 1, "🐔", uncoloured);
    builder->write_text(2, height - 1, "___", coloured(main));
  }
  // The depth of the third row, where the feet stand.
  return unstamped_layer(std::move(*builder).into_buffer(), 5);
}

// --- splashes ----------------------------------------------------------------

std::vector<Vec2i> splash_offsets(std::uint32_t frame, std::int32_t radius) {
  static constexpr std::array<std::array<Vec2i, 4>, 4> stages{{
      {{{-1, 0}, {0, -1}, {1, 0}, {0, 1}}},
      {{{-2, -1}, {-1, -2}, {1, -2}, {2, -1}}},
      {{{-3, -1}, {-1, -3}, {1, -3}, {3, -1}}},
      {{{-2, -2}, {0, -4}, {2, -2}, {0, -1}}},
  }};
  // Three frames to a stage: 0–2, 3–5 and 6–8 take the first three, and from 9 on the last one
  // stays.
  const std::array<Vec2i, 4>& stage = stages[std::min<std::uint32_t>(frame / 3, 3)];
  std::vector<Vec2i> drops;
  drops.reserve(stage.size());
  // At frame 9 drops 0 and 2 remain, at frame 10 drops 1 and 3. Skipped drops leave no gap in the
  // result, so a caller's index is a place in the list, not a drop's number.
  for (std::uint32_t k = 0; k < stage.size(); ++k) {
    // From 0.9 s on, alternate drops blink out.
    if (frame >= 9 && (k + frame) % 2 == 0) continue;
    // Columns count double because a terminal cell is about twice as tall as wide. With radius 2,
    // {-3, -1} becomes {-12, -2}.
    drops.push_back({2 * radius * stage[k].x, radius * stage[k].y});
  }
  return drops;
}

std::optional<LayerRequest> render_splash(const SceneNode& node, const RenderContext&) {
  if (empty_bounds(node)) return std::nullopt;
  // A radius of zero or less is drawn as 1; the upper limit keeps the products below within 32
  // bits.
  const std::int32_t radius = std::clamp(node.attr_int(attr_effect_radius(), 1), 1, 4096);
  // Drops reach 6 × radius columns to either side, 4 × radius rows up and one radius down. With
  // the centre's own cell and a spare column for a wide glyph at the right edge, radius 1 gives 14
  // by 6. Changing the stages in `splash_offsets` means changing this size and the centre too.
  auto builder = BufferBuilder::make(12 * radius + 2, 5 * radius + 1);
  if (!builder) return std::nullopt;
  const std::vector<std::string> glyphs = node.attr_string_list(attr_effect_glyphs());
  const std::vector<Color> colours = node.attr_color_list(attr_effect_colors());
  const Color colour = node.attr_color(attr_effect_color(), pure_white);
  const float age = node.attr_float(attr_lifecycle_age(), 0.0f);
  const float tenths = std::floor(qartore::core::max_f(age, 0.0f) * 10.0f);
  // Clamped before the cast, as converting a float beyond the integer's range is undefined. An age
  // of 0.95 s gives frame 9.
  const auto frame = static_cast<std::uint32_t>(std::clamp(tenths, 0.0f, 65535.0f));

  // The buffer's top-left cell lies on the node's position, so the burst appears this far right of
  // and below it.
  const Vec2i centre{6 * radius, 4 * radius};
  const std::vector<Vec2i> drops = splash_offsets(frame, radius);
  // Without glyphs nothing is drawn, which also keeps the modulo below from dividing by zero; the
  // layer is still returned, blank.
  for (std::size_t k = 0; k < drops.size() && !glyphs.empty(); ++k) {
    // Adding the frame moves each place in the list on to the next glyph every tenth of a second,
    // while its colour stays. With three glyphs at frame 4, the four drops take glyphs 1, 2, 0 and
    // 1.
    const std::string& glyph = glyphs[(frame + k) % glyphs.size()];
    const Color fg = colours.empty() ? colour : colours[k % colours.size()];
    builder->write_text(centre.x + drops[k].x, centre.y + drops[k].y, glyph, coloured(fg));
  }
  // The depth of the splash's centre row.
  return unstamped_layer(std::move(*builder).into_buffer(), 8 * radius + 1);
}

// --- lightning ---------------------------------------------------------------

std::optional<LayerRequest> render_lightning(const SceneNode& node, const RenderContext&) {
  if (empty_bounds(node)) return std::nullopt;
  // Just the two columns of the one wide glyph, whatever the node's size.
  auto builder = BufferBuilder::make(2, 1);
  if (!builder) return std::nullopt;
  builder->write_text(0, 0, "⚡", coloured(olive));
  return flat_layer_at(std::move(*builder).into_buffer(), 0, 0);
}

}  // namespace qarto::simulation
