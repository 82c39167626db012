// The change stamp of a content source: which source (identity, never 0, unique
// in the process) and how often it has changed (revision).
#pragma once

#include <cstdint>
#include <functional>

#include "qartore/core/debug.hpp"

namespace qartore::core {

struct ContentVersion {
  std::uint64_t identity = 0;
  std::uint64_t revision = 0;

  // A fresh stamp: the next identity of the process-wide counter, revision 0.
  static ContentVersion fresh();

  constexpr void bump() { ++revision; }
  friend constexpr bool operator==(ContentVersion, ContentVersion) = default;
  friend constexpr auto operator<=>(ContentVersion, ContentVersion) = default;
};

DebugRepr debug_repr(ContentVersion v);

}  // namespace qartore::core

template <>
struct std::hash<qartore::core::ContentVersion> {
  std::size_t operator()(qartore::core::ContentVersion v) const noexcept {
    return std::hash<std::uint64_t>{}(v.identity * 0x9e3779b97f4a7c15ull ^ v.revision);
  }
};
