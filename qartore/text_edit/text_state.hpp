// One line of editable text with a caret, a selection anchor and an optional
// input-method composition range. Positions count characters (Unicode scalar
// values), never bytes or columns. A plain value, owned by whoever edits it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "qartore/core/debug.hpp"

namespace qartore::text_edit {

// The characters from `start` up to, not including, `end`.
struct TextRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct TextState {
  std::string text;
  std::size_t caret = 0;
  // The other end of the selection; equal to `caret` when nothing is selected.
  std::size_t selection_anchor = 0;
  // What an input method is still composing, if anything.
  std::optional<TextRange> composition;

  friend bool operator==(const TextState&, const TextState&) = default;
};

// TextState { text: "abc", caret: 3, selection_anchor: 3, composition: None }
core::DebugRepr debug_repr(const TextRange& range);
core::DebugRepr debug_repr(const TextState& state);

}  // namespace qartore::text_edit
