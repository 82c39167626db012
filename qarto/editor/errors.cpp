#include "qarto/editor/errors.hpp"

#include "qartore/core/overloaded.hpp"

namespace qarto::editor {

using qartore::core::DebugRepr;

namespace {

DebugRepr io_repr(const qartore::core::IoError& error) {
  return DebugRepr::record(
      "IoError", {{"kind", DebugRepr::leaf(std::string(qartore::core::io_error_kind_name(error.kind)))},
                  qartore::core::debug_field("text", error.text)});
}

}  // namespace

DebugRepr debug_repr(const EditorDocumentError& error) {
  using E = EditorDocumentError;
  return std::visit(qartore::core::Overloaded{
                        [](const E::Asset& e) { return DebugRepr::tuple("Asset", {debug_repr(e.error)}); },
                        [](const E::Scene& e) { return DebugRepr::tuple("Scene", {debug_repr(e.error)}); },
                        [](const E::Command& e) { return DebugRepr::tuple("Command", {debug_repr(e.error)}); },
                        [](const E::Io& e) { return DebugRepr::tuple("Io", {io_repr(e.error)}); },
                        [](const E::Json& e) { return DebugRepr::tuple("Json", {qartore::core::debug_repr(e.text)}); },
                        [](const E::ReadOnly&) { return DebugRepr::leaf("ReadOnly"); },
                    },
                    error.value);
}

DebugRepr debug_repr(const EditorError& error) {
  using E = EditorError;
  return std::visit(
      qartore::core::Overloaded{
          [](const E::Scene& e) { return DebugRepr::tuple("Scene", {debug_repr(e.error)}); },
          [](const E::Document& e) { return DebugRepr::tuple("Document", {debug_repr(e.error)}); },
          [](const E::InvalidRenderSize& e) {
            return DebugRepr::tuple("InvalidRenderSize", {qartore::core::debug_repr(e.size)});
          },
      },
      error.value);
}

std::string EditorDocumentError::debug() const { return debug_repr(*this).compact(); }
std::string EditorError::debug() const { return debug_repr(*this).compact(); }

}  // namespace qarto::editor
