// The engine's one general I/O error: a reduced kind that callers act on and
// the platform's message. Terminal, display, storage and host failures all
// travel as this type, so a host can end the program with any of them.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <utility>

namespace qartore::core {

// What callers branch on; everything else is `Other` with its message.
// NotFound means "absent" to the document loaders; BrokenPipe is a closed
// peer (the save thread, a terminal that went away).
enum class IoErrorKind : std::uint8_t { NotFound, PermissionDenied, BrokenPipe, Interrupted, WouldBlock, Other };

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string text;

  // From an errno value: the kind it maps to and the platform's message.
  static IoError from_errno(int error);
  static IoError from_code(const std::error_code& error);
  // The catch-all kind with a message of ours.
  static IoError other(std::string text) { return IoError{IoErrorKind::Other, std::move(text)}; }

  std::string message() const { return text; }
  friend bool operator==(const IoError&, const IoError&) = default;
};

// The variant name, as debug forms show it.
std::string_view io_error_kind_name(IoErrorKind kind);

template <typename T = void>
using IoResult = std::expected<T, IoError>;

// An error value with a diagnostic form (`Missing(AssetPath("a.json"))`).
template <typename E>
concept DiagnosticError = requires(const E& error) {
  { error.debug() } -> std::convertible_to<std::string>;
};

// Where a result must be the general I/O error (a host, the shell): the
// catch-all kind, with the wrapped error's diagnostic form as its message.
template <DiagnosticError E>
IoError to_io(E error) {
  return IoError::other(std::as_const(error).debug());
}

}  // namespace qartore::core
