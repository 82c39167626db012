// The text input `gui.text_input`: a one-line text field whose whole state
// lives in its node's attributes. Each event rebuilds a `TextState` from them,
// applies one edit and answers with commands that store the state again,
// plus a value-changed event when the committed text changed and a submit
// event on Enter.
//
//   gui.text       the committed text (kept from before a composition)
//   gui.preedit    the whole edited text while `gui.composing` is true
//   gui.caret, gui.selection_anchor   character positions in whichever text
//                  is current; an anchor below 0 means nothing is selected
//   gui.composing_start, gui.composing_end   the composed part
//
// Unfocused it shows `gui.text` (a plain-font text cut with "…") or a grey
// `gui.placeholder`; focused, the live text from its start, clipped, with a
// reverse-video selection and caret.
#pragma once

#include <optional>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qartore::gui {

attributes::NodeTypeId text_input_type();           // gui.text_input
attributes::AttributeId attr_gui_selection_anchor();  // gui.selection_anchor
attributes::AttributeId preedit_attr();              // gui.preedit
attributes::AttributeId composing_attr();            // gui.composing
attributes::AttributeId composing_start_attr();      // gui.composing_start
attributes::AttributeId composing_end_attr();        // gui.composing_end

// text, placeholder, font "plain", caret 0, then the running editing state
// (selection anchor −1, preedit, composing, composition start and end), fg
// white, bg black, enabled.
std::vector<attributes::AttributeSpec> text_input_attributes();

// The state the attributes hold: the preedit while composing, else the text;
// caret and anchor clamped into it (an anchor below 0 equals the caret); the
// composition only while composing, its ends raised to 0 but not capped.
text_edit::TextState text_input_state(const scene::SceneNode& node);

// The commands that store a state in `target`: the text (into `gui.preedit`
// while it composes, else `gui.text`), caret, composing, anchor (−1 when it
// equals the caret), composition ends; then, when nothing composes and the
// text differs from `gui.text`, a value-changed event with `gui.action`.
scene::EventResponse text_state_response(const scene::SceneNode& node, core::NodeId target,
                                         const text_edit::TextState& state);
// One edit on the node's state, no length limit; not handled when the edit
// is not one (a key that does not edit).
scene::EventResponse update_text_input(const scene::SceneNode& node, core::NodeId target,
                                       const text_edit::TextEdit& edit);

// Disabled fields take nothing. A press places the caret at the character
// boundary nearest the pointer in the text on show (the preedit while
// composing) and clears the selection; Enter submits `gui.text`, with any
// modifiers; other keys held with control or alt are left to the caller; keys
// and text edit; an input-method state is cleaned and stored whole.
scene::EventResponse handle_text_input_event(const scene::SceneNode& node, const scene::SceneEvent& event,
                                             const renderer::RenderContext& context);

std::optional<renderer::LayerRequest> render_text_input(const scene::SceneNode& node,
                                                        const renderer::RenderContext& context);

// Ends a composition in place: composing false, caret clamped into
// `gui.text`, nothing selected. Nodes of other types are left alone.
void clear_text_input_composition(scene::SceneNode& node);

scene::NodeTypeRegistration text_input_registration();

}  // namespace qartore::gui
