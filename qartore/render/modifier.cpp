/*
 * Builds the debug text of a flag set by testing the flags in a fixed order and joining the names
 * found.
 */
#include "qartore/render/modifier.hpp"

#include <string>

namespace qartore::render {

core::DebugRepr debug_repr(Modifier m) {
  if (m.empty()) return core::DebugRepr::leaf("Modifier(0x0)");
  std::string flags;
  // Array order sets print order: REVERSE | BOLD still lists BOLD first.
  const std::pair<Modifier, const char*> names[] = {
      {Modifier::BOLD, "BOLD"}, {Modifier::DIM, "DIM"}, {Modifier::REVERSE, "REVERSE"}};
  for (const auto& [flag, name] : names) {
    if (!m.contains(flag)) continue;
    if (!flags.empty()) flags += " | ";
    flags += name;
  }
  return core::DebugRepr::leaf("Modifier(" + flags + ")");
}

}  // namespace qartore::render
