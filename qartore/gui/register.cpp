/*
 * Fills a type registry with the widget types by walking one constant table from top to bottom. A
 * row either builds a single registration, whose attribute list is adjusted to the options before
 * it is stored, or calls a function that registers a group by itself. The first failure ends the
 * walk.
 */
#include "qartore/gui/register.hpp"

#include "qartore/gui/bubble.hpp"
#include "qartore/gui/bubble_tail.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/color_picker.hpp"
#include "qartore/gui/dialogue.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/gui/scrollbar.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/gui/text_input.hpp"
#include "qartore/gui/viewport.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qartore::gui {

using scene::NodeTypeRegistration;
using scene::SceneResult;
using scene::TypeRegistry;

namespace {

// Sprite types already in the registry count as success, so a caller may register them beforehand
// without a second registration being tried.
SceneResult<void> sprite_types_when_missing(TypeRegistry& registry) {
  if (registry.node_type(sprite_node::sprite_node_type()) != nullptr) return {};
  return sprite_node::register_sprite_types(registry);
}

// One row per widget type, or per group registered by its own function, in
// the order the types must be registered.
struct GuiTypeRow {
  // Each row sets exactly one of the two pointers. If both were set, the build function would be
  // ignored; with neither, the loop would call a null pointer.
  NodeTypeRegistration (*build)() = nullptr;
  SceneResult<void> (*register_types)(TypeRegistry& registry) = nullptr;
};

// A new widget needs a row here, placed after the types it depends on.
constexpr GuiTypeRow rows[] = {
    {.register_types = sprite_types_when_missing},
    {.build = panel_registration},
    {.build = label_registration},
    {.build = dialogue_registration},
    {.register_types = register_bubble_tail_types},
    {.build = bubble_registration},
    {.build = bubble_overlay_registration},
    {.build = button_registration},
    {.build = carousel_card_registration},
    {.build = text_input_registration},
    {.build = popup_registration},
    {.build = modal_registration},
    {.build = scrollbar_registration},
    {.build = slider_registration},
    {.build = scroll_pane_registration},
    {.build = list_registration},
    {.build = tabs_registration},
    {.build = select_registration},
    {.build = menu_bar_registration},
    {.build = context_menu_registration},
    {.build = color_picker_registration},
    {.build = asset_picker_registration},
    {.build = viewport_registration},
};

}  // namespace

SceneResult<void> register_gui_types_with_options(TypeRegistry& registry, const GuiTypeOptions& options) {
  for (const GuiTypeRow& row : rows) {
    if (row.register_types != nullptr) {
      // A group function receives the registry alone, so the options are not applied to its types
      // at this point.
      if (auto done = row.register_types(registry); !done) return done;
      continue;
    }
    NodeTypeRegistration registration = row.build();
    // The list is moved out, adjusted and put back before the registration itself is moved into
    // the registry; afterwards it must not be used.
    registration.specs = widget_attributes(std::move(registration.specs), options);
    if (auto done = registry.register_type(std::move(registration)); !done) return done;
  }
  return {};
}

}  // namespace qartore::gui
