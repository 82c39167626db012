// The editor's errors. Their debug form is the variant name with its
// payload's debug form in parentheses ("ReadOnly", "Json(\"...\")",
// "Io(IoError { ... })"); the request interface quotes it as it stands. A
// person reads `status()`: what failed on which file and why in plain words,
// then the debug form ("cannot save game/main.json: permission denied
// (Document(Io(IoError { ... })))").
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
  // What was being done to which file ("save game/main.json"), set by the
  // operation that knows the file; neither in the debug form nor compared.
  std::string failed = {};

  std::string debug() const;
  // Why, in plain words ("permission denied").
  std::string reason() const;
  // The operation's own error, told as failing on `what`.
  EditorDocumentError about(std::string what) && {
    failed = std::move(what);
    return std::move(*this);
  }

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const EditorDocumentError& a, const EditorDocumentError& b) { return a.value == b.value; }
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
  // As the document error's `failed`, for errors of the editor as a whole.
  std::string failed = {};

  std::string debug() const;
  std::string reason() const;
  // The status line's text: "cannot {failed}: {reason} ({debug})", or
  // "{reason} ({debug})" when nothing names the file.
  std::string status() const;
  EditorError about(std::string what) && {
    failed = std::move(what);
    return std::move(*this);
  }
  friend bool operator==(const EditorError& a, const EditorError& b) { return a.value == b.value; }
};

// A document call's error, ending an editor operation as the editor's own.
inline EditorError document_error(EditorDocumentError error) {
  return EditorError{EditorError::Document{std::move(error)}};
}

qartore::core::DebugRepr debug_repr(const EditorDocumentError& error);
qartore::core::DebugRepr debug_repr(const EditorError& error);

}  // namespace qarto::editor
