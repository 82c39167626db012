/*
 * Turns attribute ids and refused commands into short status texts. A refusal is first unwrapped
 * to the attribute error it carries, which can sit at two depths, and the kind of that error then
 * picks the sentence. A refusal that carries none gets one fixed text.
 */
#include "qarto/editor/attr_edit.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "qartore/core/overloaded.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeError;

namespace {

// The attribute error a command was refused with, wherever it is carried.
const AttributeError* attribute_cause(const EditorDocumentError& error) {
  // The returned pointer points into `error`, so it must not outlive it.
  const auto* command = error.get_if<EditorDocumentError::Command>();
  if (!command) return nullptr;
  if (const auto* attribute = command->error.get_if<qartore::scene::CommandError::Attribute>()) {
    return &attribute->error;
  }
  // A scene error can wrap the attribute error one level deeper.
  if (const auto* scene = command->error.get_if<qartore::scene::CommandError::Scene>()) {
    if (const auto* attribute = scene->error.get_if<qartore::scene::SceneError::Attribute>()) return &attribute->error;
  }
  return nullptr;
}

}  // namespace

std::string attribute_label(const qartore::attributes::AttributeId& id) {
  const std::string_view text = id.as_str();
  const auto dot = text.rfind('.');
  // An id without a dot becomes the label whole. The text is copied because the underscores are
  // replaced in place.
  std::string label(dot == std::string_view::npos ? text : text.substr(dot + 1));
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}

std::string attribute_command_status(const EditorDocumentError& error) {
  const AttributeError* cause = attribute_cause(error);
  if (!cause) return "attribute edit failed";
  // There is no catch-all, so a new kind of attribute error does not compile until it has a
  // sentence here.
  return std::visit(qartore::core::Overloaded{
                        [](const AttributeError::UnknownAttribute& e) {
                          return fmt::format("{} is unknown", e.id.as_str());
                        },
                        [](const AttributeError::ReadOnly& e) { return fmt::format("{} is read-only", e.id.as_str()); },
                        [](const AttributeError::WrongKind& e) {
                          return fmt::format("{} expected {}, got {}", e.id.as_str(), qartore::core::debug(e.expected),
                                             qartore::core::debug(e.actual));
                        },
                    },
                    cause->error);
}

}  // namespace qarto::editor
