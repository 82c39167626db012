/*
 * Turns an AttributeError into its two text forms: the message shown to users and the debug form
 * that mirrors its structure. Both visit the same variant with one handler per alternative, so a
 * new alternative does not compile until each visit handles it.
 */
#include "qartore/attributes/error.hpp"

#include <fmt/format.h>

namespace qartore::attributes {
namespace {

// Merges the call operators of several lambdas into one overload set, so that std::visit picks the
// handler by the alternative's type.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

// All handlers must return the same type, as std::visit requires; here each one builds a
// std::string.
std::string AttributeError::message() const {
  return std::visit(Overload{
                        [](const UnknownAttribute& e) { return "unknown attribute: " + core::debug(e.id); },
                        [](const ReadOnly& e) { return "attribute is read-only: " + core::debug(e.id); },
                        [](const WrongKind& e) {
                          return fmt::format("attribute {} expects {}, received {}", core::debug(e.id),
                                             core::debug(e.expected), core::debug(e.actual));
                        },
                    },
                    error);
}

core::DebugRepr debug_repr(const AttributeError& error) {
  return std::visit(
      Overload{
          [](const AttributeError::UnknownAttribute& e) {
            return core::DebugRepr::tuple("UnknownAttribute", {debug_repr(e.id)});
          },
          [](const AttributeError::ReadOnly& e) { return core::DebugRepr::tuple("ReadOnly", {debug_repr(e.id)}); },
          [](const AttributeError::WrongKind& e) {
            return core::DebugRepr::record("WrongKind",
                                           {core::debug_field("id", e.id), core::debug_field("expected", e.expected),
                                            core::debug_field("actual", e.actual)});
          },
      },
      error.error);
}

}  // namespace qartore::attributes
