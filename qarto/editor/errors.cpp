/*
 * Turns the editor's errors into text, once as a structured debug form and once as plain words.
 * Each function visits the error's variant and hands the payload to that payload's own function,
 * so an editor error wrapping a document error goes through the document error's code. The
 * wrapping shows in the debug form, while the plain reason passes through unchanged. `status()`
 * joins both forms behind the operation that failed.
 */
#include "qarto/editor/errors.hpp"

#include <fmt/format.h>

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
  // The visitor has no catch-all case, so adding an alternative to the variant fails to compile
  // until it is handled here.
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

std::string EditorDocumentError::reason() const {
  using E = EditorDocumentError;
  return std::visit(qartore::core::Overloaded{
                        [](const E::Asset& e) { return e.error.message(); },
                        [](const E::Scene& e) { return e.error.message(); },
                        [](const E::Command& e) { return e.error.message(); },
                        [](const E::Io& e) {
                          // The system's message starts a sentence ("Permission denied").
                          std::string text = e.error.text.empty()
                                                 ? std::string(qartore::core::io_error_kind_name(e.error.kind))
                                                 : e.error.text;
                          // The reason follows a colon in `status()`, so a leading capital is
                          // lowered: "Permission denied" becomes "permission denied". A capital in
                          // second place marks an abbreviation, and a text such as "EOF reached"
                          // stays as it is. An error without text falls back to the name of its
                          // kind.
                          if (text.front() >= 'A' && text.front() <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z')) {
                            text.front() = static_cast<char>(text.front() - 'A' + 'a');
                          }
                          return text;
                        },
                        [](const E::Json& e) { return e.text; },
                        [](const E::ReadOnly&) { return std::string("read-only: no folder to save into"); },
                    },
                    value);
}

std::string EditorError::reason() const {
  using E = EditorError;
  return std::visit(qartore::core::Overloaded{
                        [](const E::Scene& e) { return e.error.message(); },
                        [](const E::Document& e) { return e.error.reason(); },
                        [](const E::InvalidRenderSize& e) {
                          return fmt::format("cannot draw at {} x {} cells", e.size.width, e.size.height);
                        },
                    },
                    value);
}

std::string EditorError::status() const {
  const auto* document = std::get_if<Document>(&value);
  // The editor error's own `failed` wins over the one inside the document error. If an open wraps
  // a document error marked "save b.json", the line starts with "cannot open"; the inner text is
  // used only when the outer one is empty. Both choices are members, so the reference copies
  // nothing and stays valid for the call.
  const std::string& what = !failed.empty() || document == nullptr ? failed : document->error.failed;
  if (what.empty()) return fmt::format("{} ({})", reason(), debug());
  return fmt::format("cannot {}: {} ({})", what, reason(), debug());
}

}  // namespace qarto::editor
