// Scene commands: one change to a scene as a value. World rules, widgets,
// animators and the editor never change a scene directly; they return lists of
// commands, which the scene applies in order. Also the answer of an event hook
// and what a dispatch collects.
//
//   SceneCommand      the ten changes; `requires_registry` marks those needing node types
//   CommandOutcome    what applying one command emitted
//   CommandError      why a command was refused, with its display text
//   EventResponse     an event hook's commands and handled flag
//   DispatchOutcome   the walk of one event from its target up to the root
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "qartore/attributes/error.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/scene_error.hpp"
#include "qartore/scene/serialization.hpp"

namespace qartore::scene {

struct SceneCommand {
  struct AddTypedNode {
    core::NodeId parent;
    attributes::NodeTypeId node_type;
    std::vector<attributes::AttributeSpec> specs;
    friend bool operator==(const AddTypedNode&, const AddTypedNode&) = default;
  };
  struct AddSerializedChild {
    core::NodeId parent;
    SerializedNode node;
    friend bool operator==(const AddSerializedChild&, const AddSerializedChild&) = default;
  };
  struct SetAttribute {
    core::NodeId node;
    attributes::AttributeId id;
    attributes::AttributeValue value;
    friend bool operator==(const SetAttribute&, const SetAttribute&) = default;
  };
  struct SetNodeType {
    core::NodeId node;
    attributes::NodeTypeId node_type;
    friend bool operator==(const SetNodeType&, const SetNodeType&) = default;
  };
  struct SetHidden {
    core::NodeId node;
    bool hidden = false;
    friend bool operator==(const SetHidden&, const SetHidden&) = default;
  };
  struct AddInt {
    core::NodeId node;
    attributes::AttributeId id;
    std::int32_t delta = 0;
    friend bool operator==(const AddInt&, const AddInt&) = default;
  };
  // A requested displacement; only a resolver turns it into changes, and
  // applying one directly fails.
  struct Move {
    core::NodeId node;
    core::Vec3f delta;
    friend bool operator==(const Move&, const Move&) = default;
  };
  struct Reparent {
    core::NodeId node;
    core::NodeId parent;
    std::size_t index = 0;  // position among the new parent's children
    friend bool operator==(const Reparent&, const Reparent&) = default;
  };
  struct EmitEvent {
    SceneEventKind kind;
    core::NodeId target;
    friend bool operator==(const EmitEvent&, const EmitEvent&) = default;
  };
  struct RemoveSubtree {
    core::NodeId node;
    friend bool operator==(const RemoveSubtree&, const RemoveSubtree&) = default;
  };

  // In their fixed order: the variant index is the command's number.
  using Value = std::variant<AddTypedNode, AddSerializedChild, SetAttribute, SetNodeType, SetHidden, AddInt, Move,
                             Reparent, EmitEvent, RemoveSubtree>;
  Value value;

  template <typename V>
    requires std::is_constructible_v<Value, V&&>
  SceneCommand(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: every variant converts

  // Fails with `RequiresTypeRegistry` when applied without a registry.
  bool requires_registry() const;

  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  std::size_t index() const { return value.index(); }

  friend bool operator==(const SceneCommand&, const SceneCommand&) = default;
};

struct CommandOutcome {
  // Empty for every command but `EmitEvent`.
  std::vector<SceneEvent> events;
  friend bool operator==(const CommandOutcome&, const CommandOutcome&) = default;
};

struct CommandError {
  struct Scene {
    SceneError error;
    friend bool operator==(const Scene&, const Scene&) = default;
  };
  struct Attribute {
    attributes::AttributeError error;
    friend bool operator==(const Attribute&, const Attribute&) = default;
  };
  struct RequiresTypeRegistry {
    friend bool operator==(const RequiresTypeRegistry&, const RequiresTypeRegistry&) = default;
  };
  struct UnresolvedMove {
    core::NodeId node;
    friend bool operator==(const UnresolvedMove&, const UnresolvedMove&) = default;
  };

  std::variant<Scene, Attribute, RequiresTypeRegistry, UnresolvedMove> value;

  // An attribute error inside the scene error comes out as `Attribute`; every
  // other scene error as `Scene`.
  static CommandError from(SceneError error);
  static CommandError requires_type_registry() { return {RequiresTypeRegistry{}}; }
  static CommandError unresolved_move(core::NodeId node) { return {UnresolvedMove{node}}; }

  // A wrapped error's own text; "command requires a type registry";
  // "cannot resolve move for node NodeId(5)".
  std::string message() const;
  std::string debug() const;

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const CommandError&, const CommandError&) = default;
};

template <typename T>
using CommandResult = std::expected<T, CommandError>;

// What an event hook answers: commands, and whether the walk up the parent
// chain stops here.
struct EventResponse {
  std::vector<SceneCommand> commands;
  bool handled = false;
  friend bool operator==(const EventResponse&, const EventResponse&) = default;
};

// One dispatched event: the nodes from the target up to the root (target
// first), whether a hook handled it, and the hooks' commands in call order.
struct DispatchOutcome {
  std::vector<core::NodeId> path;
  bool handled = false;
  std::vector<SceneCommand> commands;
  friend bool operator==(const DispatchOutcome&, const DispatchOutcome&) = default;
};

// SetHidden { node: NodeId(3), hidden: true }, Move { node: ..., delta: ... }
core::DebugRepr debug_repr(const SceneCommand& command);
core::DebugRepr debug_repr(const CommandOutcome& outcome);
// Scene(MissingNode(NodeId(5))), RequiresTypeRegistry, UnresolvedMove(NodeId(5))
core::DebugRepr debug_repr(const CommandError& error);
core::DebugRepr debug_repr(const EventResponse& response);
core::DebugRepr debug_repr(const DispatchOutcome& outcome);

}  // namespace qartore::scene
