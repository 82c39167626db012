// The engine's GUI widgets: ordinary scene node types that declare their
// attributes, draw into cell buffers and answer events with commands.
//
//   attrs.hpp      attribute ids, GuiTypeOptions, widget_attributes
//   common.hpp     what every widget's hooks share: palette, fonts, borders,
//                  tracks, items, the shared event results
//   state.hpp      GuiState: focus and its input-method session
//   panel.hpp      gui.panel, gui.popup, gui.modal
//   label.hpp      gui.label (plain, generated, marquee)
//   dialogue.hpp   gui.dialogue (wrapped, typed text)
//   bubble.hpp     gui.bubble, gui.bubble_overlay, the bubble sets
//   bubble_tail.hpp     gui.bubble_tail, gui.bubble_pointer, tail presets
//   bubble_pointer.hpp  the speech pointer's rasteriser
//   button.hpp     gui.button (plain and on-screen display), gui.carousel_card
//   scrollbar.hpp  gui.scrollbar
//   slider.hpp     gui.slider
//   scroll_pane.hpp  gui.scroll_pane with its internal scrollbars
//   text_input.hpp gui.text_input (editing through qartore::text_edit)
//   list.hpp       gui.list, gui.tabs, gui.menu_bar, gui.context_menu,
//                  gui.asset_picker
//   select.hpp     gui.select
//   color_picker.hpp  gui.color_picker with its internal channel sliders
//   viewport.hpp   gui.viewport
//
// Widgets announce what the user chose by emitting events to the target of
// the event they handle: activate (buttons, lists, tabs), value changed
// (sliders, the colour picker's "commit" and "clear"). A hook
// never changes the scene itself.
#pragma once

#include "qartore/gui/attrs.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::gui {

// Registers, in this order: the sprite node types when the registry does not
// hold `sprite.node` yet, then panel, label, dialogue, bubble tail,
// bubble pointer, bubble, bubble overlay, button, carousel card, text input,
// popup, modal, scrollbar, slider, scroll pane, list, tabs, select, menu bar,
// context menu, colour picker, asset picker and viewport, each attribute list
// through `widget_attributes`.
// The first registry error is returned at once; the types before it stay.
scene::SceneResult<void> register_gui_types_with_options(scene::TypeRegistry& registry,
                                                         const GuiTypeOptions& options);

}  // namespace qartore::gui
