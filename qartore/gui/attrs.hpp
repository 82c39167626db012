// The attribute vocabulary the widget types share: one id function per
// attribute of the `gui` and `dialogue` families (each builds its short id
// inline, so making one allocates nothing), the options an application
// passes when it registers the widget types, and the post-processing that
// every widget type's attribute list goes through.
//
// An id declared with different kinds by different widget types is read by
// each widget under its own kind.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"

namespace qartore::gui {

attributes::AttributeId attr_gui_text();             // gui.text
attributes::AttributeId attr_gui_font();             // gui.font
attributes::AttributeId attr_gui_kern();             // gui.kern
attributes::AttributeId attr_gui_fg();               // gui.fg
attributes::AttributeId attr_gui_bg();               // gui.bg
attributes::AttributeId attr_gui_shadow();           // gui.shadow
attributes::AttributeId attr_gui_align();            // gui.align
attributes::AttributeId attr_gui_anchor();           // gui.anchor
attributes::AttributeId attr_gui_marquee();          // gui.marquee
attributes::AttributeId attr_gui_border();           // gui.border
attributes::AttributeId attr_gui_open();             // gui.open
attributes::AttributeId attr_gui_action();           // gui.action
attributes::AttributeId attr_gui_enabled();          // gui.enabled
attributes::AttributeId attr_gui_unlock();           // gui.unlock
attributes::AttributeId attr_gui_value();            // gui.value
attributes::AttributeId attr_gui_min();              // gui.min
attributes::AttributeId attr_gui_max();              // gui.max
attributes::AttributeId attr_gui_step();             // gui.step
attributes::AttributeId attr_gui_orientation();      // gui.orientation
attributes::AttributeId attr_gui_items();            // gui.items
attributes::AttributeId attr_gui_selected();         // gui.selected
attributes::AttributeId attr_gui_hovered();          // gui.hovered
attributes::AttributeId attr_gui_offset();           // gui.offset
attributes::AttributeId attr_gui_caret();            // gui.caret
attributes::AttributeId attr_gui_placeholder();      // gui.placeholder
attributes::AttributeId attr_gui_optional();         // gui.optional
attributes::AttributeId attr_gui_picker_mode();      // gui.picker_mode
attributes::AttributeId attr_gui_show_marker();      // gui.show_marker
attributes::AttributeId attr_gui_content_len();      // gui.content_len
attributes::AttributeId attr_gui_visible_len();      // gui.visible_len
attributes::AttributeId attr_gui_viewport_source();  // gui.viewport_source
attributes::AttributeId attr_gui_viewport_bg();      // gui.viewport_bg
attributes::AttributeId attr_gui_camera_offset();    // gui.camera_offset
attributes::AttributeId attr_gui_camera_target();    // gui.camera_target
attributes::AttributeId attr_dialogue_rate();        // dialogue.rate
attributes::AttributeId attr_dialogue_started_at();  // dialogue.started_at
// The speech bubbles' set name; `widget_attributes` gives it the options' sets.
attributes::AttributeId attr_bubble_set();           // bubble.set

// What the builders offer before any options are applied.
inline constexpr std::array<std::string_view, 1> engine_font_choices{"plain"};
inline constexpr std::string_view engine_default_bubble_set = "speech";
inline constexpr std::array<std::string_view, 1> engine_bubble_sets{"speech"};

// Read during registration only. The spans end up in editor hints, so their
// texts and the arrays behind them must live as long as the program.
struct GuiTypeOptions {
  // The choices offered for every `gui.font`.
  std::span<const std::string_view> font_choices = engine_font_choices;
  // The default of every `bubble.set`.
  std::string_view default_bubble_set = engine_default_bubble_set;
  // The choices offered for every `bubble.set`.
  std::span<const std::string_view> bubble_sets = engine_bubble_sets;
};

// The list in the same order: every `bubble.set` defaults to the options'
// default set and offers their sets; every `gui.font` offers their font
// choices (its default stays). Everything else is unchanged.
std::vector<attributes::AttributeSpec> widget_attributes(std::vector<attributes::AttributeSpec> specs,
                                                         const GuiTypeOptions& options);

}  // namespace qartore::gui
