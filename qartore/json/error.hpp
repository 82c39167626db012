// The JSON layer's error: a one-line text and, for errors found while reading
// document text, the position of the offending character.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "qartore/json/value.hpp"

namespace qartore::json {

struct Error {
  std::string text;
  std::optional<Position> position = std::nullopt;

  // The text, then " at line L column C" when the error has a position.
  std::string message() const;
  friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text, std::optional<Position> position = std::nullopt) {
  return std::unexpected(Error{std::move(text), position});
}

}  // namespace qartore::json
