// The game's binding of the engine's GUI widgets: its eleven font names and
// its four speech-bubble sets as the widgets' options, and the game's sprite
// attributes on the sprite node the widget registration brings.
#pragma once

#include <array>
#include <string_view>

#include "qartore/gui/attrs.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::gui {

inline constexpr std::string_view default_bubble_set = "speech";
inline constexpr std::array<std::string_view, 4> bubble_sets{"speech", "cloud", "wooden_sign", "portrait_frame"};

// The game's fonts (`qarto::text::font_choices`) and bubble sets.
qartore::gui::GuiTypeOptions gui_options();

// The engine's widget types with the game's options, then the game's sprite
// attributes on `sprite.node`; an error of the first step is returned
// without the second.
qartore::scene::SceneResult<void> register_gui_types(qartore::scene::TypeRegistry& registry);

}  // namespace qarto::gui
