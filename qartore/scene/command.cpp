/*
 * Sorts scene failures into command errors and gives commands, errors and outcomes their display
 * and debug forms. Each variant is taken apart by a visitor that picks its branch at compile time,
 * with the last alternative left to a plain else. The debug forms are built as DebugRepr trees,
 * nested values supplying their own, and become text only when a caller asks for it, as
 * CommandError::debug does. Applying commands is not done here.
 */
#include "qartore/scene/command.hpp"

#include <type_traits>

namespace qartore::scene {
namespace {

using core::DebugRepr;
using core::debug_field;

// A document node in the record grammar, children included.
DebugRepr serialized_node_repr(const SerializedNode& node) {
  // Recurses once per level, so the call depth follows the depth of the document tree; children
  // keep their document order.
  std::vector<DebugRepr> children;
  children.reserve(node.children.size());
  for (const auto& child : node.children) children.push_back(serialized_node_repr(child));
  return DebugRepr::record("SerializedNode", {debug_field("node_type", node.node_type),
                                              debug_field("attributes", node.attributes),
                                              {"children", DebugRepr::list(std::move(children))}});
}

}  // namespace

// These two name a node type without carrying its attribute specs, whereas AddTypedNode brings its
// own. A new command that needs the registry has to be added here, or it will be reported as not
// needing one.
bool SceneCommand::requires_registry() const {
  return std::holds_alternative<AddSerializedChild>(value) || std::holds_alternative<SetNodeType>(value);
}

// Lifting the attribute error out of its scene wrapper lets callers find it with is<Attribute>()
// or get_if<Attribute>(), whichever way it arose. The parameter is taken by value so that its
// contents can be moved into the result.
CommandError CommandError::from(SceneError error) {
  if (auto* attribute = std::get_if<SceneError::Attribute>(&error.value)) return {Attribute{std::move(attribute->error)}};
  // Inside this member, `Scene` is the nested error struct, not the scene class.
  return {Scene{std::move(error)}};
}

std::string CommandError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        // The wrapped errors word themselves. The closing else stands for UnresolvedMove, so
        // another alternative needs its own branch above it: one with a `node` member would
        // compile and be reported as a move.
        if constexpr (std::is_same_v<T, Scene>) return e.error.message();
        else if constexpr (std::is_same_v<T, Attribute>) return e.error.message();
        else if constexpr (std::is_same_v<T, RequiresTypeRegistry>) return "command requires a type registry";
        else return "cannot resolve move for node " + core::debug(e.node);
      },
      value);
}

std::string CommandError::debug() const { return debug_repr(*this).compact(); }

// The outer type name is left out: the tree starts at the alternative, so a missing node 5 reads
// Scene(MissingNode(NodeId(5))).
DebugRepr debug_repr(const CommandError& error) {
  return std::visit(
      [](const auto& e) -> DebugRepr {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, CommandError::Scene>) return DebugRepr::tuple("Scene", {debug_repr(e.error)});
        else if constexpr (std::is_same_v<T, CommandError::Attribute>)
          return DebugRepr::tuple("Attribute", {attributes::debug_repr(e.error)});
        else if constexpr (std::is_same_v<T, CommandError::RequiresTypeRegistry>)
          return DebugRepr::leaf("RequiresTypeRegistry");
        else return DebugRepr::tuple("UnresolvedMove", {core::debug_repr(e.node)});
      },
      error.value);
}

// The record names are string literals, so renaming a command struct does not change its printed
// name. Fields follow their declaration order.
DebugRepr debug_repr(const SceneCommand& command) {
  using C = SceneCommand;
  return std::visit(
      [](const auto& c) -> DebugRepr {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::AddTypedNode>) {
          return DebugRepr::record("AddTypedNode", {debug_field("parent", c.parent),
                                                    debug_field("node_type", c.node_type),
                                                    debug_field("specs", c.specs)});
        } else if constexpr (std::is_same_v<T, C::AddSerializedChild>) {
          // The subtree is printed whole by the local helper, so one command can give a very large
          // tree.
          return DebugRepr::record("AddSerializedChild",
                                   {debug_field("parent", c.parent), {"node", serialized_node_repr(c.node)}});
        } else if constexpr (std::is_same_v<T, C::SetAttribute>) {
          return DebugRepr::record("SetAttribute", {debug_field("node", c.node), debug_field("id", c.id),
                                                    debug_field("value", c.value)});
        } else if constexpr (std::is_same_v<T, C::SetNodeType>) {
          return DebugRepr::record("SetNodeType",
                                   {debug_field("node", c.node), debug_field("node_type", c.node_type)});
        } else if constexpr (std::is_same_v<T, C::SetHidden>) {
          return DebugRepr::record("SetHidden", {debug_field("node", c.node), debug_field("hidden", c.hidden)});
        } else if constexpr (std::is_same_v<T, C::AddInt>) {
          return DebugRepr::record("AddInt", {debug_field("node", c.node), debug_field("id", c.id),
                                              debug_field("delta", c.delta)});
        } else if constexpr (std::is_same_v<T, C::Move>) {
          return DebugRepr::record("Move", {debug_field("node", c.node), debug_field("delta", c.delta)});
        } else if constexpr (std::is_same_v<T, C::Reparent>) {
          // The index is converted to one fixed-width type, whatever std::size_t is on the
          // platform; the braces make a narrowing conversion a compile error.
          return DebugRepr::record("Reparent", {debug_field("node", c.node), debug_field("parent", c.parent),
                                                debug_field("index", std::uint64_t{c.index})});
        } else if constexpr (std::is_same_v<T, C::EmitEvent>) {
          return DebugRepr::record("EmitEvent", {debug_field("kind", c.kind), debug_field("target", c.target)});
        } else {
          // Reached by RemoveSubtree alone, as the last alternative. A new command needs a branch
          // before this one; if it had a `node` member it would otherwise compile and print under
          // this name.
          return DebugRepr::record("RemoveSubtree", {debug_field("node", c.node)});
        }
      },
      command.value);
}

DebugRepr debug_repr(const CommandOutcome& outcome) {
  return DebugRepr::record("CommandOutcome", {debug_field("events", outcome.events)});
}

// The two fields are independent: a hook can return commands and still leave the event unhandled,
// or handle it with no commands at all.
DebugRepr debug_repr(const EventResponse& response) {
  return DebugRepr::record("EventResponse",
                           {debug_field("commands", response.commands), debug_field("handled", response.handled)});
}

// The path comes first, so the nodes can be read before the commands collected along them; each
// command prints through the SceneCommand form above.
DebugRepr debug_repr(const DispatchOutcome& outcome) {
  return DebugRepr::record("DispatchOutcome", {debug_field("path", outcome.path),
                                               debug_field("handled", outcome.handled),
                                               debug_field("commands", outcome.commands)});
}

}  // namespace qartore::scene
