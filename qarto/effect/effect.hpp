// The game's binding of the engine's effect node types: its scrolly text,
// its eleven font names and sixteen transition styles, and render wrappers
// that draw with the current thread's render resources.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "qarto/text/text.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/effect/attributes.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::effect {

// "QARTO", two blanks, three asterisks, two blanks.
inline constexpr std::string_view scrolly_text = "QARTO  ***  ";
using text::font_choices;
inline constexpr std::array<std::string_view, 16> style_choices{
    "vertical_shutter", "horizontal_curtain", "spotlight",  "checkerboard",    "venetian_blinds", "corruption",
    "radar_sweep",      "snake_wipe_up",      "snake_wipe_down", "snake_wipe_left", "snake_wipe_right", "fade",
    "slide_up",         "slide_down",         "slide_left",      "slide_right",
};

qartore::effect::EffectOptions effect_options();

// The engine's effect types with the game's options.
qartore::scene::SceneResult<void> register_effect_types(qartore::scene::TypeRegistry& registry);

// The scrolly's attributes with the game's text.
std::vector<qartore::attributes::AttributeSpec> effect_scrolly_attributes();

// The engine hooks drawn with the current thread's render resources in place
// of the context's.
std::optional<qartore::renderer::LayerRequest> render_scrolly(const qartore::scene::SceneNode& node,
                                                              const qartore::renderer::RenderContext& context);
std::optional<qartore::renderer::LayerRequest> render_transition(const qartore::scene::Scene& scene,
                                                                 qartore::core::NodeId node,
                                                                 const qartore::renderer::RenderContext& context);

}  // namespace qarto::effect
