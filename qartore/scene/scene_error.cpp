// Texts and debug forms of the scene graph's error.
#include "qartore/scene/scene_error.hpp"

#include "qartore/core/overloaded.hpp"

namespace qartore::scene {

// The text a person reads. Content errors and wrapped attribute errors pass through with nothing
// added, so their own text must already make sense alone.
std::string SceneError::message() const {
  using core::debug;
  // One lambda stands for each alternative, and all must return std::string because std::visit
  // wants a single result type; that is why the fixed text for the root is wrapped in one. A new
  // alternative without a lambda here does not compile.
  return std::visit(
      core::Overloaded{
          [](const MissingNode& e) { return "missing scene node: " + debug(e.id); },
          [](const InvalidContent& e) { return e.text; },
          [](const DuplicateNodeType& e) { return "duplicate node type: " + debug(e.node_type); },
          [](const MissingNodeType& e) { return "unregistered node type: " + debug(e.node_type); },
          [](const CannotRemoveRoot&) { return std::string("cannot remove scene root"); },
          [](const InvalidReparent& e) {
            return "reparenting node " + debug(e.id) + " would invalidate the scene tree";
          },
          [](const InstanceCycle& e) { return "scene instance cycle: " + e.text; },
          [](const Attribute& e) { return e.error.message(); },
          [](const DuplicateAttribute& e) {
            // The attribute comes first here, while the debug record below puts the node type
            // first.
            return "duplicate attribute " + debug(e.id) + " on node type " + debug(e.node_type);
          },
      },
      value);
}

std::string SceneError::debug() const { return debug_repr(*this).compact(); }

// The using declarations are needed because a std::string argument leads lookup to namespace std
// only, and this function's own name would hide the overloads in core.
core::DebugRepr debug_repr(const SceneError& error) {
  using core::DebugRepr;
  using core::debug_repr;
  using attributes::debug_repr;
  // Payloads go in as nested debug values rather than finished text, so the layout is chosen at
  // the end, as debug() does with compact().
  return std::visit(
      core::Overloaded{
          [](const SceneError::MissingNode& e) { return DebugRepr::tuple("MissingNode", {debug_repr(e.id)}); },
          [](const SceneError::InvalidContent& e) { return DebugRepr::tuple("InvalidContent", {debug_repr(e.text)}); },
          [](const SceneError::DuplicateNodeType& e) {
            return DebugRepr::tuple("DuplicateNodeType", {debug_repr(e.node_type)});
          },
          [](const SceneError::MissingNodeType& e) {
            return DebugRepr::tuple("MissingNodeType", {debug_repr(e.node_type)});
          },
          [](const SceneError::CannotRemoveRoot&) { return DebugRepr::leaf("CannotRemoveRoot"); },
          [](const SceneError::InvalidReparent& e) { return DebugRepr::tuple("InvalidReparent", {debug_repr(e.id)}); },
          [](const SceneError::InstanceCycle& e) { return DebugRepr::tuple("InstanceCycle", {debug_repr(e.text)}); },
          [](const SceneError::Attribute& e) { return DebugRepr::tuple("Attribute", {debug_repr(e.error)}); },
          [](const SceneError::DuplicateAttribute& e) {
            return DebugRepr::record("DuplicateAttribute", {core::debug_field("node_type", e.node_type),
                                                            core::debug_field("id", e.id)});
          },
      },
      error.value);
}

}  // namespace qartore::scene
