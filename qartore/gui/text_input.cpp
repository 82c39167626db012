/*
 * Edits and draws a one-line text field, keeping nothing of its own between calls.
 * text_input_state reads the node's attributes into a TextState, an event changes that state, and
 * text_state_response turns the result into commands; the event path leaves the node itself
 * unchanged. Drawing starts from text_input_state too, which keeps caret, selection and shown text
 * in agreement. A pointer press and Enter skip the full round trip: one sets just caret and
 * anchor, the other just emits an event. clear_text_input_composition is the exception that writes
 * to the node directly.
 */
#include "qartore/gui/text_input.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/render/glyph.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::stored_int;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::EventResponse;
using scene::SceneCommand;
using scene::SceneEvent;
using scene::SceneEventKind;
using scene::SceneNode;
using text_edit::character_count;
using text_edit::TextEdit;
using text_edit::TextState;
namespace spec = attributes::spec;

namespace {

constexpr render::Color placeholder_grey{128, 128, 128};

bool composing(const SceneNode& node) { return attributes::bool_or(node.stored_attribute(composing_attr()), false); }

// Clamped rather than plainly cast, so an index too large for 32 bits cannot wrap to a negative
// number, which as an anchor would read as no selection.
AttributeValue position(std::size_t p) { return AttributeValue(core::clamp_cast<std::int32_t>(p)); }

SceneCommand set(core::NodeId target, attributes::AttributeId id, AttributeValue value) {
  return SceneCommand::SetAttribute{target, std::move(id), std::move(value)};
}

// The reverse modifier over every marked row of a column, each cell keeping
// its own glyph, colours and depth.
void reverse_column(render::BufferBuilder& builder, std::int32_t x, std::int32_t rows) {
  for (std::int32_t y = 0; y < rows; ++y) {
    const render::Cell* cell = builder.buffer().get(x, y);
    if (cell == nullptr) continue;
    render::Cell marked = *cell;
    // The modifier is overwritten, not combined, so one the cell had before is lost in the marked
    // copy.
    marked.modifier = render::Modifier::REVERSE;
    (void)builder.write_cell(x, y, std::move(marked));
  }
}

}  // namespace

attributes::NodeTypeId text_input_type() { return attributes::NodeTypeId("gui.text_input"); }
attributes::AttributeId attr_gui_selection_anchor() { return attributes::AttributeId("gui.selection_anchor"); }
attributes::AttributeId preedit_attr() { return attributes::AttributeId("gui.preedit"); }
attributes::AttributeId composing_attr() { return attributes::AttributeId("gui.composing"); }
attributes::AttributeId composing_start_attr() { return attributes::AttributeId("gui.composing_start"); }
attributes::AttributeId composing_end_attr() { return attributes::AttributeId("gui.composing_end"); }

std::vector<AttributeSpec> text_input_attributes() {
  // The anchor starts at −1, the same fallback text_input_state uses when reading it, so a new
  // field has no selection wherever its caret is.
  return {
      spec::string_attr(attr_gui_text(), "text", ""),
      spec::string_attr(attr_gui_placeholder(), "placeholder", ""),
      spec::string_choice_attr(attr_gui_font(), "font", "plain", engine_font_choices),
      spec::int_attr(attr_gui_caret(), "caret", 0),
      spec::running_state(spec::int_attr(attr_gui_selection_anchor(), "selection anchor", -1)),
      spec::running_state(spec::string_attr(preedit_attr(), "preedit", "")),
      spec::running_state(spec::bool_attr(composing_attr(), "composing", false)),
      spec::running_state(spec::int_attr(composing_start_attr(), "composition start", 0)),
      spec::running_state(spec::int_attr(composing_end_attr(), "composition end", 0)),
      fg_attr(render::Color{255, 255, 255}),
      bg_attr(render::Color{0, 0, 0}),
      spec::bool_attr(attr_gui_enabled(), "enabled", true),
  };
}

TextState text_input_state(const SceneNode& node) {
  const bool is_composing = composing(node);
  TextState state;
  // The flag picks the text before anything is measured, because caret and anchor count characters
  // in that same text.
  state.text = std::string(node.attr_str(is_composing ? preedit_attr() : attr_gui_text(), ""));
  const std::size_t n = character_count(state.text);
  // Negative values are raised to 0 before the cast, since they would otherwise become huge as
  // size_t. With "abc" a stored caret of 9 becomes 3 and one of −4 becomes 0.
  state.caret = std::min(static_cast<std::size_t>(std::max(stored_int(node, attr_gui_caret()), 0)), n);
  const std::int32_t anchor = stored_int(node, attr_gui_selection_anchor(), -1);
  // Uses the caret already clamped above: with "abc", caret 9 and anchor −1 both end up as 3, an
  // empty selection.
  state.selection_anchor = anchor < 0 ? state.caret : std::min(static_cast<std::size_t>(anchor), n);
  if (is_composing) {
    state.composition = text_edit::TextRange{
        static_cast<std::size_t>(std::max(stored_int(node, composing_start_attr()), 0)),
        static_cast<std::size_t>(std::max(stored_int(node, composing_end_attr()), 0))};
  }
  return state;
}

EventResponse text_state_response(const SceneNode& node, core::NodeId target, const TextState& state) {
  const bool has_composition = state.composition.has_value();
  const text_edit::TextRange range = state.composition.value_or(text_edit::TextRange{});
  EventResponse response;
  response.handled = true;
  // These commands only describe the new state; `node` still holds the old attributes, which the
  // comparison below relies on. `gui.preedit` is not emptied when a composition ends, but with
  // composing false text_input_state no longer reads it.
  response.commands = {
      set(target, has_composition ? preedit_attr() : attr_gui_text(), AttributeValue::string(state.text)),
      set(target, attr_gui_caret(), position(state.caret)),
      set(target, composing_attr(), AttributeValue(has_composition)),
      set(target, attr_gui_selection_anchor(),
          state.selection_anchor == state.caret ? AttributeValue(std::int32_t{-1}) : position(state.selection_anchor)),
      set(target, composing_start_attr(), position(range.start)),
      set(target, composing_end_attr(), position(range.end)),
  };
  // A composition leaves `gui.text` untouched, so its end is compared with the text from before
  // it: "ab", then preedit "abc", then committed "abc" gives one event, while returning to "ab"
  // gives none. The event is placed after the commands that store the text.
  if (!has_composition && state.text != node.attr_str(attr_gui_text(), "")) {
    std::string action(node.attr_str(attr_gui_action(), ""));
    response.commands.emplace_back(SceneCommand::EmitEvent{
        SceneEventKind::ValueChanged{std::move(action), AttributeValue::string(state.text)}, target});
  }
  return response;
}

EventResponse update_text_input(const SceneNode& node, core::NodeId target, const TextEdit& edit) {
  TextState state = text_input_state(node);
  // A refused edit drops the rebuilt state, so the clamping done while reading is not written back
  // either.
  if (!state.edit(edit, std::nullopt)) return {};
  return text_state_response(node, target, state);
}

EventResponse handle_text_input_event(const SceneNode& node, const SceneEvent& event, const RenderContext& context) {
  if (!widget_enabled(node)) return {};
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    if (pointer->phase != scene::PointerPhase::Press) return {};
    // The caret indexes the text on show: while composing that is the preedit.
    const std::string shown = text_input_state(node).text;
    const std::size_t index = nearest_text_index(node, shown, pointer->position.x, context);
    // Both are set together: an old anchor left in place would turn the caret move into a
    // selection.
    return {{set(event.target, attr_gui_caret(), position(index)),
             set(event.target, attr_gui_selection_anchor(), AttributeValue(std::int32_t{-1}))},
            true};
  }
  if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) {
    if (key->phase == scene::KeyPhase::Release) return {};
    const std::string* name = key->key.name();
    // Has to stay ahead of the modifier check, or Enter with control or alt would go back to the
    // caller. During a composition the preedit is not part of what is submitted.
    if (name != nullptr && *name == "enter") {
      std::string text(node.attr_str(attr_gui_text(), ""));
      return {{SceneCommand::EmitEvent{SceneEventKind::Submit{std::move(text)}, event.target}}, true};
    }
    if (key->modifiers.ctrl || key->modifiers.alt) return {};
    if (name != nullptr) return update_text_input(node, event.target, TextEdit::key(*name));
    // A key without a name is taken to hold a character; std::get throws if it holds anything
    // else.
    const auto& character = std::get<scene::Key::Character>(key->key.value);
    return update_text_input(node, event.target, TextEdit::text(character.text));
  }
  if (const auto* text = event.kind.get_if<SceneEventKind::Text>())
    return update_text_input(node, event.target, TextEdit::text(text->text));
  if (const auto* edit = event.kind.get_if<SceneEventKind::TextEdit>()) {
    // The event carries a complete state, so nothing from the node is merged in. Its composition
    // then decides whether the text lands in `gui.preedit` or `gui.text`.
    TextState state = edit->state;
    state.normalize(std::nullopt);
    return text_state_response(node, event.target, state);
  }
  return {};
}

std::optional<LayerRequest> render_text_input(const SceneNode& node, const RenderContext& context) {
  auto filled = filled_builder(node);
  if (!filled) return std::nullopt;
  render::BufferBuilder& builder = filled->builder;
  const TextState state = text_input_state(node);
  const std::optional<text::Font> font = node_font(node, context);
  const std::string_view committed = node.attr_str(attr_gui_text(), "");

  std::string shown;
  render::Color foreground = filled->fg.value_or(render::Color{255, 255, 255});
  if (context.focused) {
    // Neither cut nor replaced by the placeholder when empty: caret and anchor index this string,
    // so any other text would put them in the wrong columns.
    shown = state.text;
  } else if (!committed.empty()) {
    shown = font ? std::string(committed) : render::fit_text(committed, builder.width());
  } else {
    shown = std::string(node.attr_str(attr_gui_placeholder(), ""));
    foreground = placeholder_grey;
  }
  const text::Font drawn_font = font.value_or(text::Font::plain());
  std::int32_t text_rows = 1;
  if (auto drawn = generated_text_buffer_for_style(node, drawn_font, shown, foreground, filled->bg, context)) {
    // Stays at least 1, also when no buffer was drawn, so an empty focused field still has a row
    // to show its caret in.
    text_rows = std::max(drawn->height(), 1);
    builder.blit(*drawn, {0, 0});
  }

  // Has to follow the blit, because reverse_column marks the cells already drawn.
  if (context.focused) {
    const std::vector<std::int32_t> columns = rendered_prefix_boundaries(node, shown, context);
    // An index past the boundaries gives column 0 instead of reading outside the vector.
    const auto column_of = [&](std::size_t index) { return index < columns.size() ? columns[index] : 0; };
    const std::int32_t caret = column_of(state.caret);
    const std::int32_t from = column_of(std::min(state.caret, state.selection_anchor));
    const std::int32_t to = column_of(std::max(state.caret, state.selection_anchor));
    const std::int32_t rows = std::min(text_rows, builder.height());
    for (std::int32_t x = 0; x < builder.width(); ++x) {
      // The selection is half open. With boundaries 0, 1, 2, 3, 4, caret 3 and anchor 1, columns 1
      // and 2 are reversed steadily and column 3 only while the caret is visible. With caret 1 and
      // anchor 3 the caret lies inside the selection and does not blink. A caret at or beyond the
      // width gets no mark.
      if ((x >= from && x < to) || (x == caret && context.caret_visible)) reverse_column(builder, x, rows);
    }
  }
  return LayerRequest::make(std::move(builder).into_buffer());
}

void clear_text_input_composition(SceneNode& node) {
  if (node.node_type() != text_input_type()) return;
  // Measured in `gui.text` because the caret was counting in the preedit: with preedit "hello",
  // caret 5 and text "hi" it becomes 2. The anchor is then stored equal to the caret, which
  // text_input_state reads as an empty selection, just like −1.
  const std::size_t n = character_count(node.attr_str(attr_gui_text(), ""));
  const std::int32_t caret = std::clamp(stored_int(node, attr_gui_caret()), 0, core::clamp_cast<std::int32_t>(n));
  // A rejected write leaves that attribute as it was; nothing else depends on it.
  (void)node.set_attribute(composing_attr(), AttributeValue(false));
  (void)node.set_attribute(attr_gui_caret(), AttributeValue(caret));
  (void)node.set_attribute(attr_gui_selection_anchor(), AttributeValue(caret));
}

scene::NodeTypeRegistration text_input_registration() {
  auto registration =
      scene::NodeTypeRegistration(text_input_type(), "text input").with_attributes(text_input_attributes());
  registration.render = render_text_input;
  // The handler needs the render context to map a press to a character.
  registration.context_event_handler = handle_text_input_event;
  return registration;
}

}  // namespace qartore::gui
