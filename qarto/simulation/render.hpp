// The pictures of the world's node types: the render hooks the world's
// registration hands the renderer. Each hook reads only its node's attributes
// and the render context's beat and gives at most one layer; only the
// pictures of snakes without accessories are kept between calls, by what
// they are drawn from.
//
//   placement   flat_layer_at: the layer every world picture but areas uses
//   snakes      render_snake: narrow snakes cell by cell in their skin's
//               glyphs, wide ones as a smooth body on a half-block canvas,
//               zapped narrow snakes blinking between bones and a flash;
//               accessories (hats, crowns) on the head, except on bones,
//               may reach beyond the node; snake_beat_reading and
//               snake_next_look_change, the next beat at which that picture
//               moves by the beat alone; snake_render_context_sensitivity,
//               the same told to the renderer
//   actors      render_body (food and plain bodies), render_chick,
//               render_chicken with chicken_colour_pair
//   effects     render_splash with splash_offsets, render_lightning
//
// Depths follow one rule across the world: row r of a node's picture lies at
// depth 2 × r + 1, so a taller thing in front of a shorter one hides it only
// where it really stands lower on the screen. (Areas are in `area`.)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/skins/chonker.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::simulation {

// Chick corpses and lightning.
inline constexpr qartore::render::Color olive{128, 128, 0};

// The buffer, its top-left cell at (x, y) relative to the node, with row r at
// depth 2 × (y + r) + 1, tested greater_or_equal and sorted by screen row.
qartore::renderer::LayerRequest flat_layer_at(qartore::render::Buffer buffer, std::int32_t x, std::int32_t y);
// The same placement and material, the buffer's depths left as they are.
qartore::renderer::LayerRequest placed_layer(qartore::render::Buffer buffer, std::int32_t x, std::int32_t y);

// A snake without accessories hands back, shared, the picture this thread
// drew last for the same look (cells, widths, skin and colours, and the
// beat's blink and flash), when it still keeps one.
std::optional<qartore::renderer::LayerRequest> render_snake(const qartore::scene::SceneNode& node,
                                                            const qartore::renderer::RenderContext& context);
// Drops the pictures this thread keeps, so that the next call draws afresh.
void forget_kept_snake_pictures();
// What of the beat `render_snake`'s picture of the node, as it stands,
// follows: every beat while it flashes (zapped, in the spotlight) or wears
// accessories, which are drawn at the beat; otherwise only the blink of its
// eyes, at their phase.
struct SnakeBeatReading {
  bool every_beat = false;
  std::uint64_t blink_phase = 0;
  friend bool operator==(const SnakeBeatReading&, const SnakeBeatReading&) = default;
};
SnakeBeatReading snake_beat_reading(const qartore::scene::SceneNode& node);
// The first beat after `beat` at which such a picture may differ from the one at `beat`.
std::uint64_t snake_next_look_change(const SnakeBeatReading& reading, std::uint64_t beat);
// What of the render context that picture reads: the beat itself while it
// is read at every beat, otherwise only whether the eyes are shut, so that
// the renderer keeps the picture from one blink to the next.
qartore::scene::RenderContextSensitivity snake_render_context_sensitivity(const qartore::scene::SceneNode& node);

// Where the snake's head points: its first segment direction, else `node.direction`.
qartore::core::Direction2 snake_heading(const qartore::scene::SceneNode& node);
// The wide-snake drawing of the node over `cells` (lattice cells, head first)
// and `widths`, which it keeps: appearance with the squash override, width,
// length, scale 2 and heading; no tongue, eyes open, not zapped.
skins::Chonker snake_chonker(const qartore::scene::SceneNode& node, std::vector<qartore::core::Vec2i> cells,
                             std::vector<std::int32_t> widths);

// Also the look that spawning checks food's visibility with.
std::optional<qartore::renderer::LayerRequest> render_body(const qartore::scene::SceneNode& node,
                                                           const qartore::renderer::RenderContext& context);
std::optional<qartore::renderer::LayerRequest> render_chick(const qartore::scene::SceneNode& node,
                                                            const qartore::renderer::RenderContext& context);
std::optional<qartore::renderer::LayerRequest> render_chicken(const qartore::scene::SceneNode& node,
                                                              const qartore::renderer::RenderContext& context);
std::optional<qartore::renderer::LayerRequest> render_splash(const qartore::scene::SceneNode& node,
                                                             const qartore::renderer::RenderContext& context);
std::optional<qartore::renderer::LayerRequest> render_lightning(const qartore::scene::SceneNode& node,
                                                                const qartore::renderer::RenderContext& context);

// A chicken's main and shade colours by its exact colour name ("red",
// "orange", "yellow", "black", "brown", "green", "greyblue"); light grey and
// grey for any other name. In sixteen colours, standard colours chosen so that
// no two hens share a pair and none has black on the dark ground.
std::pair<qartore::render::Color, qartore::render::Color> chicken_colour_pair(
    std::string_view name, qartore::render::OutputColorMode mode = qartore::render::OutputColorMode::Truecolor);

// The drops of a splash `frame` tenths of a second old, relative to its
// centre in buffer columns and rows: four drops moving out over four stages
// of 0.3 s, every other one blinking out from 0.9 s on.
std::vector<qartore::core::Vec2i> splash_offsets(std::uint32_t frame, std::int32_t radius);

}  // namespace qarto::simulation
