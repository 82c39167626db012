// Identities of scene nodes and queued scene events.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>

#include "qartore/core/debug.hpp"

namespace qartore::core {

// A type of its own, so a node's id can't be passed where an event's is expected, though both wrap
// a 64-bit number.
struct NodeId {
  std::uint64_t value = 0;
  friend constexpr bool operator==(NodeId, NodeId) = default;
  // Orders by the number, which lets ids key ordered containers too.
  friend constexpr auto operator<=>(NodeId, NodeId) = default;
};

struct EventId {
  std::uint64_t value = 0;
  friend constexpr bool operator==(EventId, EventId) = default;
  friend constexpr auto operator<=>(EventId, EventId) = default;
};

// NodeId(42)
DebugRepr debug_repr(NodeId id);
DebugRepr debug_repr(EventId id);

}  // namespace qartore::core

// Hashes the same number that == compares, so equal ids hash alike, as unordered containers
// require.
template <>
struct std::hash<qartore::core::NodeId> {
  std::size_t operator()(qartore::core::NodeId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
template <>
struct std::hash<qartore::core::EventId> {
  std::size_t operator()(qartore::core::EventId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
