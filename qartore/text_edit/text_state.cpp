/*
 * Describes text states and their ranges as named debug records, with the fields in the order the
 * structs declare them.
 */
#include "qartore/text_edit/text_state.hpp"

#include <cstdint>

namespace qartore::text_edit {

core::DebugRepr debug_repr(const TextRange& range) {
  // Positions are widened to 64 bits, and the braces make the compiler reject a conversion that
  // could lose digits, so the output does not depend on the size of size_t.
  return core::DebugRepr::record("TextRange", {core::debug_field("start", std::uint64_t{range.start}),
                                               core::debug_field("end", std::uint64_t{range.end})});
}

core::DebugRepr debug_repr(const TextState& state) {
  return core::DebugRepr::record("TextState", {core::debug_field("text", state.text),
                                               core::debug_field("caret", std::uint64_t{state.caret}),
                                               core::debug_field("selection_anchor",
                                                                 std::uint64_t{state.selection_anchor}),
                                               core::debug_field("composition", state.composition)});
}

}  // namespace qartore::text_edit
