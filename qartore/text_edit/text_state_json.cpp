/*
 * Converts text states and their composition ranges between JSON and the structs. Reading hands
 * each record's fields to a callback that picks the member by the field's index in the tables
 * below, and the first error is passed up in place of a value. Positions are not compared with the
 * text here; `TextState::normalize` clamps them when the state is edited.
 */
#include "qartore/text_edit/text_state_json.hpp"

#include <array>

namespace qartore::json {
namespace {

// Character positions travel as unsigned 64-bit numbers.
Result<void> read_position(const Node& node, std::size_t& slot) {
  // On an error the slot keeps its old value.
  auto v = node.read_u64();
  if (!v) return std::unexpected(v.error());
  slot = static_cast<std::size_t>(*v);
  return {};
}

// The order matters: the readers below choose the member by index, so a field moved or added here
// needs the same change in their callbacks.
constexpr std::array<FieldSpec, 2> range_fields{{{"start"}, {"end"}}};
// Only "composition" may be left out; its callback is then not needed, as the member already
// starts empty.
constexpr std::array<FieldSpec, 4> state_fields{
    {{"text"}, {"caret"}, {"selection_anchor"}, {"composition", false}}};

}  // namespace

Result<text_edit::TextRange> Codec<text_edit::TextRange>::read(const Node& node) {
  text_edit::TextRange range;
  auto done = read_record(node, RecordShape{"struct TextRange", range_fields},
                          [&](std::size_t i, const Node& field) {
                            return read_position(field, i == 0 ? range.start : range.end);
                          });
  if (!done) return std::unexpected(done.error());
  return range;
}

Value Codec<text_edit::TextRange>::write(const text_edit::TextRange& range) {
  Value v = Value::object();
  v.insert("start", Value::unsigned_integer(range.start));
  v.insert("end", Value::unsigned_integer(range.end));
  return v;
}

Result<text_edit::TextState> Codec<text_edit::TextState>::read(const Node& node) {
  text_edit::TextState state;
  auto done = read_record(node, RecordShape{"struct TextState", state_fields},
                          [&](std::size_t i, const Node& field) -> Result<void> {
                            switch (i) {
                              case 0: {
                                auto text = field.read_string();
                                if (!text) return std::unexpected(text.error());
                                state.text = std::move(*text);
                                return {};
                              }
                              case 1: return read_position(field, state.caret);
                              case 2: return read_position(field, state.selection_anchor);
                              default: {
                                // Null means the same as an absent field: no composition.
                                if (field.value().is_null()) return {};
                                // The nested record goes through the range codec above, so a
                                // composition that is present must have both "start" and "end".
                                auto range = json::read<text_edit::TextRange>(field);
                                if (!range) return std::unexpected(range.error());
                                state.composition = *range;
                                return {};
                              }
                            }
                          });
  if (!done) return std::unexpected(done.error());
  return state;
}

Value Codec<text_edit::TextState>::write(const text_edit::TextState& state) {
  Value v = Value::object();
  v.insert("text", Value::string(state.text));
  v.insert("caret", Value::unsigned_integer(state.caret));
  v.insert("selection_anchor", Value::unsigned_integer(state.selection_anchor));
  // Written as null rather than left out, so the object has the same four fields whether or not
  // something is being composed.
  v.insert("composition", state.composition ? json::write(*state.composition) : Value::null());
  return v;
}

}  // namespace qartore::json
