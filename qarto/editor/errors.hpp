// The editor's errors. Neither has a display text of its own: both are shown
// in their debug form, the variant name with its payload's debug form in
// parentheses ("ReadOnly", "Json(\"...\")", "Io(IoError { ... })").
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "qartore/core/debug.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/scene_error.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::editor {

// What an operation of the open scene document fails with.
struct EditorDocumentError {
  // The document cannot be read or parsed.
  struct Asset {
    qartore::scene::SceneLoadError error;
    friend bool operator==(const Asset&, const Asset&) = default;
  };
  struct Scene {
    qartore::scene::SceneError error;
    friend bool operator==(const Scene&, const Scene&) = default;
  };
  struct Command {
    qartore::scene::CommandError error;
    friend bool operator==(const Command&, const Command&) = default;
  };
  struct Io {
    qartore::core::IoError error;
    friend bool operator==(const Io&, const Io&) = default;
  };
  // The document writer's message.
  struct Json {
    std::string text;
    friend bool operator==(const Json&, const Json&) = default;
  };
  // No writable path (or no source to reload).
  struct ReadOnly {
    friend bool operator==(const ReadOnly&, const ReadOnly&) = default;
  };

  using Value = std::variant<Asset, Scene, Command, Io, Json, ReadOnly>;
  Value value;

  std::string debug() const;

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const EditorDocumentError&, const EditorDocumentError&) = default;
};

// The editor's own error: a scene of the shell or the document, a document
// operation, or a frame size the renderer refused.
struct EditorError {
  struct Scene {
    qartore::scene::SceneError error;
    friend bool operator==(const Scene&, const Scene&) = default;
  };
  struct Document {
    EditorDocumentError error;
    friend bool operator==(const Document&, const Document&) = default;
  };
  struct InvalidRenderSize {
    qartore::core::Size2i size;
    friend bool operator==(const InvalidRenderSize&, const InvalidRenderSize&) = default;
  };

  std::variant<Scene, Document, InvalidRenderSize> value;

  std::string debug() const;
  friend bool operator==(const EditorError&, const EditorError&) = default;
};

// A document call's error, ending an editor operation as the editor's own.
inline EditorError document_error(EditorDocumentError error) {
  return EditorError{EditorError::Document{std::move(error)}};
}

qartore::core::DebugRepr debug_repr(const EditorDocumentError& error);
qartore::core::DebugRepr debug_repr(const EditorError& error);

}  // namespace qarto::editor
