// The JSON form of a text state, as input-method events and requests carry it:
//   {"text": "abc", "caret": 3, "selection_anchor": 1, "composition": {"start": 1, "end": 3}}
// "composition" may be null or absent (nothing is being composed).
#pragma once

#include "qartore/json/codec.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qartore::json {

template <>
struct Codec<text_edit::TextRange> {
  static Result<text_edit::TextRange> read(const Node& node);
  static Value write(const text_edit::TextRange& range);
};

template <>
struct Codec<text_edit::TextState> {
  static Result<text_edit::TextState> read(const Node& node);
  static Value write(const text_edit::TextState& state);
};

}  // namespace qartore::json
