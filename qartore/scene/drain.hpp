// The event runtime's drain: queued events go, one at a time, to the event
// hooks of their target and its ancestors; the hooks' commands pass through a
// resolver (the game world's turns movement requests and game events into
// concrete commands; the shell's changes nothing) and are applied; the events
// they emit join the back of the queue, so one drain settles a whole chain of
// reactions. A cap on the events of one drain stops runaway chains: what is
// still queued then is reported on standard error and dropped, and the drain
// returns what it did, so play goes on.
//
//   RuntimeOutcome                        what a drain did, and `merge`
//   RuntimeError                          why a drain stopped
//   CommandResolver, PassthroughResolver  the step between hooks and scene
//   drain_events                          the drain (a free function over the
//                                         owner's `SceneRuntime` record)
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/runtime.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::scene {

class TypeRegistry;

struct RuntimeOutcome {
  // A copy of every dispatched event, in dispatch order.
  std::vector<SceneEvent> events;
  // The dispatched events a hook marked handled.
  std::vector<core::EventId> handled_events;
  std::uint64_t dispatched = 0;
  // Commands the hooks returned.
  std::uint64_t handler_commands = 0;
  // Commands the resolver returned: those that were applied.
  std::uint64_t resolved_commands = 0;
  // Events still queued when the per-drain cap was reached, dropped unseen.
  std::uint64_t dropped_events = 0;

  // Adds `other` in: counts add up, its events and handled ids follow ours.
  void merge(RuntimeOutcome other);
  friend bool operator==(const RuntimeOutcome&, const RuntimeOutcome&) = default;
};

core::DebugRepr debug_repr(const RuntimeOutcome& outcome);

struct RuntimeError {
  struct Scene {
    SceneError error;
    friend bool operator==(const Scene&, const Scene&) = default;
  };
  struct Command {
    CommandError error;
    // The failing command's place in the list being applied (the commands
    // before it stay applied); none when the resolver refused the event.
    std::optional<std::size_t> command_index;
    friend bool operator==(const Command&, const Command&) = default;
  };
  struct EventLimitExceeded {
    std::uint64_t limit = 0;
    friend bool operator==(const EventLimitExceeded&, const EventLimitExceeded&) = default;
  };

  std::variant<Scene, Command, EventLimitExceeded> value;

  // The wrapped error's own text; "scene event limit exceeded: 1024".
  std::string message() const;
  std::string debug() const;

  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const RuntimeError&, const RuntimeError&) = default;
};

// Scene(...), Command { error: ..., command_index: Some(2) }, EventLimitExceeded { limit: 1 }
core::DebugRepr debug_repr(const RuntimeError& error);

// Turns the commands an event's hooks answered with into the commands to
// apply. It reads the scene; only the returned commands change it.
class CommandResolver {
 public:
  virtual ~CommandResolver() = default;
  virtual CommandResult<std::vector<SceneCommand>> resolve(const Scene& scene, const TypeRegistry& registry,
                                                           SceneEvent event, std::vector<SceneCommand> commands) = 0;
};

// Applies the hooks' commands unchanged.
class PassthroughResolver final : public CommandResolver {
 public:
  CommandResult<std::vector<SceneCommand>> resolve(const Scene& scene, const TypeRegistry& registry,
                                                   SceneEvent event, std::vector<SceneCommand> commands) override;
};

// Drains `events` (first in, first out) through hooks, `resolver` and the
// command applier. Events whose target is gone are dropped uncounted. When
// `runtime.max_events_per_drain` events have been dispatched and more wait,
// the rest are dropped and reported on standard error. A hook, resolver or
// command error ends the drain; changes applied before it stay.
std::expected<RuntimeOutcome, RuntimeError> drain_events(SceneRuntime& runtime, Scene& scene,
                                                         const TypeRegistry& registry, std::vector<SceneEvent> events,
                                                         CommandResolver& resolver);
std::expected<RuntimeOutcome, RuntimeError> drain_events(SceneRuntime& runtime, Scene& scene,
                                                         const TypeRegistry& registry, SceneEvent event,
                                                         CommandResolver& resolver);

}  // namespace qartore::scene
