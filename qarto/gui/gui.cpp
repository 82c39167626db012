/*
 * Feeds the game's font and bubble set names into the engine's widget registration, then extends
 * the same registry.
 */
#include "qarto/gui/gui.hpp"

#include "qarto/sprite_node/sprite_node.hpp"
#include "qarto/text/text.hpp"
#include "qartore/gui/register.hpp"

namespace qarto::gui {

qartore::gui::GuiTypeOptions gui_options() { return {text::font_choices, default_bubble_set, bubble_sets}; }

qartore::scene::SceneResult<void> register_gui_types(qartore::scene::TypeRegistry& registry) {
  if (auto registered = qartore::gui::register_gui_types_with_options(registry, gui_options()); !registered)
    return registered;
  // Must come second: the sprite node it extends arrives with the widget registration.
  return sprite_node::extend_game_sprite_attributes(registry);
}

}  // namespace qarto::gui
