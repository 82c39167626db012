// The scene graph's error. Command, runtime and document errors wrap it and
// show its text unchanged; it wraps the attribute error the same way.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "qartore/attributes/error.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"

namespace qartore::scene {

// A plain value holding exactly one of nine cases. Each case is its own struct, even where the
// fields agree, so that a missing node 5 and an invalid reparent of node 5 stay different errors
// and compare unequal.
struct SceneError {
  struct MissingNode {
    core::NodeId id;
    friend bool operator==(const MissingNode&, const MissingNode&) = default;
  };
  // `text` is the whole message, shown without a prefix.
  struct InvalidContent {
    std::string text;
    friend bool operator==(const InvalidContent&, const InvalidContent&) = default;
  };
  struct DuplicateNodeType {
    attributes::NodeTypeId node_type;
    friend bool operator==(const DuplicateNodeType&, const DuplicateNodeType&) = default;
  };
  struct MissingNodeType {
    attributes::NodeTypeId node_type;
    friend bool operator==(const MissingNodeType&, const MissingNodeType&) = default;
  };
  // Carries nothing, so two of these are equal.
  struct CannotRemoveRoot {
    friend bool operator==(const CannotRemoveRoot&, const CannotRemoveRoot&) = default;
  };
  struct InvalidReparent {
    core::NodeId id;
    friend bool operator==(const InvalidReparent&, const InvalidReparent&) = default;
  };
  // `text` follows the prefix "scene instance cycle: " in the message.
  struct InstanceCycle {
    std::string text;
    friend bool operator==(const InstanceCycle&, const InstanceCycle&) = default;
  };
  struct Attribute {
    attributes::AttributeError error;
    friend bool operator==(const Attribute&, const Attribute&) = default;
  };
  struct DuplicateAttribute {
    attributes::NodeTypeId node_type;
    attributes::AttributeId id;
    friend bool operator==(const DuplicateAttribute&, const DuplicateAttribute&) = default;
  };

  // Adding a case here means adding a lambda to both message() and debug_repr.
  std::variant<MissingNode, InvalidContent, DuplicateNodeType, MissingNodeType, CannotRemoveRoot, InvalidReparent,
               InstanceCycle, Attribute, DuplicateAttribute>
      value;

  // Shorthands for four of the cases; the others are built by naming the struct in braces, as
  // these do.
  static SceneError missing_node(core::NodeId id) { return {MissingNode{id}}; }
  static SceneError invalid_reparent(core::NodeId id) { return {InvalidReparent{id}}; }
  static SceneError cannot_remove_root() { return {CannotRemoveRoot{}}; }
  static SceneError attribute(attributes::AttributeError error) { return {Attribute{std::move(error)}}; }

  // "missing scene node: NodeId(5)", "cannot remove scene root", ...
  std::string message() const;
  std::string debug() const;

  // T must be one of the structs above, or the call does not compile.
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  // Null when another case is held. The pointer leads into this error and must not outlive it or
  // be used after the error is assigned to.
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const SceneError&, const SceneError&) = default;
};

core::DebugRepr debug_repr(const SceneError& error);

template <typename T>
using SceneResult = std::expected<T, SceneError>;

// The result converts to a SceneResult of whatever value type the calling function returns, so
// callers need not spell it out.
inline std::unexpected<SceneError> scene_fail(SceneError error) { return std::unexpected(std::move(error)); }

}  // namespace qartore::scene
