// The engine's and the game's error values as the general I/O error, where a
// result must be one (the shell, the session factory): the catch-all kind,
// with the wrapped error's diagnostic form (`Missing(AssetPath("a.json"))`)
// as its message.
#pragma once

#include <concepts>
#include <string>
#include <utility>

#include "qartore/core/io_error.hpp"

namespace qarto::core {

// An error value with a diagnostic form: AssetError, SceneError,
// CommandError, RuntimeError (and the session's error).
template <typename E>
concept DiagnosticError = requires(const E& error) {
  { error.debug() } -> std::convertible_to<std::string>;
};

template <DiagnosticError E>
qartore::core::IoError to_io(E error) {
  return qartore::core::IoError::other(std::as_const(error).debug());
}

}  // namespace qarto::core
