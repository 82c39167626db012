/*
 * Names the attributes of GUI widgets, dialogue and bubbles in one place, and fills in the parts
 * of their specs that depend on run-time options. Each accessor builds its id from a fixed string,
 * so code that goes through the accessors cannot disagree on the spelling. The function at the end
 * compares spec ids with two of those accessors and patches the specs that match. Nothing is kept
 * between calls: the result follows from the arguments alone.
 */
#include "qartore/gui/attrs.hpp"

namespace qartore::gui {

using attributes::AttributeId;
using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::EditorHint;

AttributeId attr_gui_text() { return AttributeId("gui.text"); }
AttributeId attr_gui_font() { return AttributeId("gui.font"); }
AttributeId attr_gui_kern() { return AttributeId("gui.kern"); }
AttributeId attr_gui_fg() { return AttributeId("gui.fg"); }
AttributeId attr_gui_bg() { return AttributeId("gui.bg"); }
AttributeId attr_gui_shadow() { return AttributeId("gui.shadow"); }
AttributeId attr_gui_align() { return AttributeId("gui.align"); }
AttributeId attr_gui_anchor() { return AttributeId("gui.anchor"); }
AttributeId attr_gui_marquee() { return AttributeId("gui.marquee"); }
AttributeId attr_gui_border() { return AttributeId("gui.border"); }
AttributeId attr_gui_open() { return AttributeId("gui.open"); }
AttributeId attr_gui_action() { return AttributeId("gui.action"); }
AttributeId attr_gui_enabled() { return AttributeId("gui.enabled"); }
AttributeId attr_gui_unlock() { return AttributeId("gui.unlock"); }
AttributeId attr_gui_value() { return AttributeId("gui.value"); }
AttributeId attr_gui_min() { return AttributeId("gui.min"); }
AttributeId attr_gui_max() { return AttributeId("gui.max"); }
AttributeId attr_gui_step() { return AttributeId("gui.step"); }
AttributeId attr_gui_orientation() { return AttributeId("gui.orientation"); }
AttributeId attr_gui_items() { return AttributeId("gui.items"); }
AttributeId attr_gui_selected() { return AttributeId("gui.selected"); }
AttributeId attr_gui_hovered() { return AttributeId("gui.hovered"); }
AttributeId attr_gui_offset() { return AttributeId("gui.offset"); }
AttributeId attr_gui_caret() { return AttributeId("gui.caret"); }
AttributeId attr_gui_placeholder() { return AttributeId("gui.placeholder"); }
AttributeId attr_gui_optional() { return AttributeId("gui.optional"); }
// Only the underscore after the group becomes a dot; later ones stay, so attr_gui_picker_mode
// gives "gui.picker_mode".
AttributeId attr_gui_picker_mode() { return AttributeId("gui.picker_mode"); }
AttributeId attr_gui_show_marker() { return AttributeId("gui.show_marker"); }
AttributeId attr_gui_content_len() { return AttributeId("gui.content_len"); }
AttributeId attr_gui_visible_len() { return AttributeId("gui.visible_len"); }
AttributeId attr_gui_viewport_source() { return AttributeId("gui.viewport_source"); }
AttributeId attr_gui_viewport_bg() { return AttributeId("gui.viewport_bg"); }
AttributeId attr_gui_camera_offset() { return AttributeId("gui.camera_offset"); }
AttributeId attr_gui_camera_target() { return AttributeId("gui.camera_target"); }
AttributeId attr_dialogue_rate() { return AttributeId("dialogue.rate"); }
AttributeId attr_dialogue_started_at() { return AttributeId("dialogue.started_at"); }
AttributeId attr_bubble_set() { return AttributeId("bubble.set"); }

// Works on its own copy of the list, taken by value, and changes entries in place, so order and
// length stay as passed. An id missing from the list is not added, a repeated one is patched at
// each occurrence, and an empty list comes back empty.
std::vector<AttributeSpec> widget_attributes(std::vector<AttributeSpec> specs, const GuiTypeOptions& options) {
  for (AttributeSpec& spec : specs) {
    if (spec.id == attr_bubble_set()) {
      // Replaces whatever default the spec came with. The default and the choices below come from
      // separate option fields and are not compared here, so whoever fills the options has to keep
      // them in step.
      spec.default_value = AttributeValue::string(std::string(options.default_bubble_set));
      spec.editor_hint = EditorHint::choice(options.bubble_sets);
    } else if (spec.id == attr_gui_font()) {
      // Only the hint changes for the font; its default value stays as the incoming spec had it.
      spec.editor_hint = EditorHint::choice(options.font_choices);
    }
  }
  // A by-value parameter is moved out on return, so the patched list is not copied again.
  return specs;
}

}  // namespace qartore::gui
