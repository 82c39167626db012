// One line of editable text with a caret, a selection anchor and an optional
// input-method composition range. Positions count characters (Unicode scalar
// values), never bytes or columns. A plain value, owned by whoever edits it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qartore/core/debug.hpp"

namespace qartore::text_edit {

// The characters from `start` up to, not including, `end`.
struct TextRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// One edit for `TextState::edit`; it borrows its text.
struct TextEdit {
  // Typed, pasted or committed text, to be inserted.
  struct Text {
    std::string_view text;
  };
  // A named editing key: "left", "right", "home", "end", "delete" or
  // "backspace", matched exactly; any other name is not an edit.
  struct Key {
    std::string_view name;
  };
  std::variant<Text, Key> value;

  static TextEdit text(std::string_view text) { return {Text{text}}; }
  static TextEdit key(std::string_view name) { return {Key{name}}; }
};

// The characters (scalar values) of a text; an ill-formed part counts as one.
std::size_t character_count(std::string_view text);

// Every character but the controls U+0000..U+001F and U+007F..U+009F, so tab
// and line breaks never enter a line.
bool allowed_character(char32_t c);

struct TextState {
  std::string text;
  std::size_t caret = 0;
  // The other end of the selection; equal to `caret` when nothing is selected.
  std::size_t selection_anchor = 0;
  // What an input method is still composing, if anything.
  std::optional<TextRange> composition;

  // The text as given (not cleaned); caret and anchor at min(its character
  // count, caret), so the largest size_t puts them at the end; no composition.
  static TextState make(std::string text, std::size_t caret);

  // Cleans the state, then applies the edit: keys move the caret and leave
  // nothing selected, text replaces the selection with as many allowed
  // characters as `max_len` leaves room for. Any recognised edit ends a
  // composition. False only for a key name that is not an editing key; the
  // state is then cleaned but otherwise as it was, composition included.
  bool edit(const TextEdit& edit, std::optional<std::size_t> max_len);

  // Drops disallowed characters and cuts the text after `max_len` of them;
  // every position keeps pointing at the same character, clamped into the
  // new text. A limit of 0 empties everything (a composition becomes 0..0).
  void normalize(std::optional<std::size_t> max_len);

  friend bool operator==(const TextState&, const TextState&) = default;
};

// TextState { text: "abc", caret: 3, selection_anchor: 3, composition: None }
core::DebugRepr debug_repr(const TextRange& range);
core::DebugRepr debug_repr(const TextState& state);

}  // namespace qartore::text_edit
