// Splashes and lightning: the two short-lived world nodes the rules spawn as
// serialized children. A splash is a burst of glyphs that marks a hit, a
// disturbed cell of water or grass, or a chunk of an unwinding snake; a
// lightning bolt falls from above a target cell and zaps what it touches.
// Both carry a lifecycle that removes them when it finishes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/render/color.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::simulation {

// The look of one splash: a pair of colours when `paired`, else `color` alone.
struct SplashPreset {
  std::vector<std::string> glyphs;
  std::int32_t radius = 1;
  float duration = 1.2f;
  bool paired = false;
  qartore::render::Color color;
  qartore::render::Color second_color;
  friend bool operator==(const SplashPreset&, const SplashPreset&) = default;
};

// The preset of "water", "rustle", "feathers" or "feathers_small", matched
// exactly (no trimming, case matters); none for any other style.
std::optional<SplashPreset> splash_style_preset(std::string_view style);
// Ten block glyphs in the snake's two body colours, radius 2, 1.2 s.
SplashPreset snake_chunk_splash_preset(const qartore::scene::SceneNode& snake);

// An `effect.splash` at the cell: its radius raised to 1, its lifecycle
// "effect.splash" at least 0.001 s long and removed when it finishes.
qartore::scene::SerializedNode splash_node(std::int32_t x, std::int32_t y, const SplashPreset& preset);
// The splash of the style added under the parent; nothing for an unknown style.
SceneCommands spawn_splash_commands(qartore::core::NodeId parent, std::int32_t x, std::int32_t y,
                                    std::string_view style);

// A bolt added under the parent that falls onto (x, y) at 14 cells a second:
// its column jitters up to 8 cells either way within the parent's columns,
// and it starts 2n to 3n rows above the target (n at least 1). Draws the
// world generator twice; nothing and no draw for a missing parent.
SceneCommands spawn_lightning_commands(const qartore::scene::Scene& scene, qartore::core::NodeId parent,
                                       std::int32_t x, std::int32_t y, std::int32_t n, SimpleRng& rng);

}  // namespace qarto::simulation
