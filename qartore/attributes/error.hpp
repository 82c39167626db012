// The error of attribute access. Its texts are what every wrapping error
// (scene, command, runtime) shows for it:
//   unknown attribute: AttributeId("x")
//   attribute is read-only: AttributeId("x")
//   attribute AttributeId("x") expects Int, received Float
#pragma once

#include <string>
#include <variant>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/kind.hpp"
#include "qartore/core/debug.hpp"

namespace qartore::attributes {

struct AttributeError {
  struct UnknownAttribute {
    AttributeId id;
    friend bool operator==(const UnknownAttribute&, const UnknownAttribute&) = default;
  };
  struct ReadOnly {
    AttributeId id;
    friend bool operator==(const ReadOnly&, const ReadOnly&) = default;
  };
  struct WrongKind {
    AttributeId id;
    AttributeKind expected;
    AttributeKind actual;
    friend bool operator==(const WrongKind&, const WrongKind&) = default;
  };

  std::variant<UnknownAttribute, ReadOnly, WrongKind> error;

  static AttributeError unknown_attribute(AttributeId id) { return {UnknownAttribute{std::move(id)}}; }
  static AttributeError read_only(AttributeId id) { return {ReadOnly{std::move(id)}}; }
  static AttributeError wrong_kind(AttributeId id, AttributeKind expected, AttributeKind actual) {
    return {WrongKind{std::move(id), expected, actual}};
  }

  std::string message() const;
  friend bool operator==(const AttributeError&, const AttributeError&) = default;
};

// UnknownAttribute(AttributeId("x")), WrongKind { id: ..., expected: Int, actual: Float }
core::DebugRepr debug_repr(const AttributeError& error);

}  // namespace qartore::attributes
