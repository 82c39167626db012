// The event runtime's record: the owner of a scene (each shell page, each game
// world) keeps one, which hands out event ids and caps how many events one
// drain may dispatch.
#pragma once

#include <cstdint>

#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"

namespace qartore::scene {

struct SceneRuntime {
  // The id the next event receives; it only grows.
  core::EventId next_event_id{1};
  // The most events one drain may dispatch; at least 1.
  std::uint64_t max_events_per_drain = 1024;

  // Takes the current id for a new event and moves the counter on.
  core::EventId take_event_id() { return core::EventId{next_event_id.value++}; }
  // 0 counts as 1.
  void set_max_events_per_drain(std::uint64_t count) { max_events_per_drain = count == 0 ? 1 : count; }

  friend bool operator==(const SceneRuntime&, const SceneRuntime&) = default;
};

// SceneRuntime { next_event_id: EventId(1), max_events_per_drain: 1024 }
core::DebugRepr debug_repr(const SceneRuntime& runtime);

}  // namespace qartore::scene
