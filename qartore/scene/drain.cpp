// The event runtime's drain.
#include "qartore/scene/drain.hpp"

#include <vector>

#include "qartore/scene/apply.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/report.hpp"

namespace qartore::scene {

// Taking `other` by value lets its events be moved out rather than copied. Appending keeps both
// lists in dispatch order when the outcomes are merged in the order their drains ran.
void RuntimeOutcome::merge(RuntimeOutcome other) {
  dispatched += other.dispatched;
  handler_commands += other.handler_commands;
  resolved_commands += other.resolved_commands;
  dropped_events += other.dropped_events;
  std::ranges::move(other.events, std::back_inserter(events));
  handled_events.insert(handled_events.end(), other.handled_events.begin(), other.handled_events.end());
}

core::DebugRepr debug_repr(const RuntimeOutcome& outcome) {
  return core::DebugRepr::record(
      "RuntimeOutcome",
      {core::debug_field("events", outcome.events), core::debug_field("handled_events", outcome.handled_events),
       core::debug_field("dispatched", outcome.dispatched),
       core::debug_field("handler_commands", outcome.handler_commands),
       core::debug_field("resolved_commands", outcome.resolved_commands),
       core::debug_field("dropped_events", outcome.dropped_events)});
}

// The two `get_if` tests rule out the first two alternatives, so the final `std::get` can only
// meet the limit case. A new alternative needs its own test before that line, or `std::get` throws
// `std::bad_variant_access`.
std::string RuntimeError::message() const {
  if (const auto* scene = get_if<Scene>()) return scene->error.message();
  if (const auto* command = get_if<Command>()) return command->error.message();
  return "scene event limit exceeded: " + std::to_string(std::get<EventLimitExceeded>(value).limit);
}

std::string RuntimeError::debug() const { return debug_repr(*this).compact(); }

core::DebugRepr debug_repr(const RuntimeError& error) {
  using core::DebugRepr;
  if (const auto* scene = error.get_if<RuntimeError::Scene>()) return DebugRepr::tuple("Scene", {debug_repr(scene->error)});
  if (const auto* command = error.get_if<RuntimeError::Command>()) {
    // Copied into an optional of fixed width for printing; it stays empty when no command was at
    // fault, as after a resolver refusal.
    std::optional<std::uint64_t> index;
    if (command->command_index) index = *command->command_index;
    return DebugRepr::record("Command", {core::debug_field("error", command->error),
                                         core::debug_field("command_index", index)});
  }
  return DebugRepr::record("EventLimitExceeded",
                           {core::debug_field("limit", std::get<RuntimeError::EventLimitExceeded>(error.value).limit)});
}

// The scene, registry and event are ignored. The list arrives by value and is moved into the
// result, so this resolver never fails.
CommandResult<std::vector<SceneCommand>> PassthroughResolver::resolve(const Scene&, const TypeRegistry&, SceneEvent,
                                                                      std::vector<SceneCommand> commands) {
  return commands;
}

std::expected<RuntimeOutcome, RuntimeError> drain_events(SceneRuntime& runtime, Scene& scene,
                                                         const TypeRegistry& registry, std::vector<SceneEvent> events,
                                                         CommandResolver& resolver) {
  // The list is the queue: events are taken from `next` on and new ones go to
  // the back, so a drain allocates no queue of its own (a deque does, even
  // empty). The per-drain cap bounds its growth.
  std::vector<SceneEvent>& queue = events;
  // Everything before `next` has been taken. Used slots stay in the vector until the drain
  // returns, so it grows with every event emitted, not just with those waiting.
  std::size_t next = 0;
  RuntimeOutcome outcome;
  while (next < queue.size()) {
    // Tested before an event is taken, so a queue that empties exactly at the cap ends normally
    // with nothing reported. With a cap of 2 and three live events, two are dispatched, `next` is
    // 2 and one is dropped. Events with a missing target still count among the dropped ones here.
    if (outcome.dispatched >= runtime.max_events_per_drain) {
      // A runaway chain: what it did stays, the rest is skipped.
      const std::size_t left = queue.size() - next;
      outcome.dropped_events = left;
      // Built only for its message text. Reaching the cap is not a failure to the caller, who gets
      // the outcome as a success and can tell from a nonzero `dropped_events`.
      const RuntimeError limit{RuntimeError::EventLimitExceeded{runtime.max_events_per_drain}};
      report_scene_problem(limit.message() + "; " + std::to_string(left) + " queued events dropped");
      return outcome;
    }
    // Moved out instead of held by reference, because appending emitted events below may
    // reallocate the vector.
    SceneEvent event = std::move(queue[next++]);
    // Looked up when the event's turn comes, since commands applied for earlier events may have
    // removed the target. A skipped event uses none of the cap.
    if (!scene.node(event.target)) continue;

    ++outcome.dispatched;
    // A copy is kept because the event itself is moved into the resolver later.
    outcome.events.push_back(event);
    auto dispatch = dispatch_registered_event(scene, registry, event);
    // Each error return in this loop discards the outcome gathered so far, along with the events
    // still waiting.
    if (!dispatch) return std::unexpected(RuntimeError{RuntimeError::Scene{std::move(dispatch.error())}});
    // Being handled only records the id; the commands are still resolved and applied.
    if (dispatch->handled) outcome.handled_events.push_back(event.id);
    outcome.handler_commands += dispatch->commands.size();

    // The event and the command list are given away here, so the id and the count have to be read
    // above.
    auto resolved = resolver.resolve(scene, registry, std::move(event), std::move(dispatch->commands));
    if (!resolved) {
      return std::unexpected(RuntimeError{RuntimeError::Command{std::move(resolved.error()), std::nullopt}});
    }
    outcome.resolved_commands += resolved->size();

    auto emitted = apply_commands(scene, &registry, std::move(*resolved), runtime);
    if (!emitted) {
      return std::unexpected(
          RuntimeError{RuntimeError::Command{std::move(emitted.error().error), emitted.error().index}});
    }
    // Emitted events wait behind those already queued: if A and B are queued and A emits C, the
    // order is A, B, C.
    std::ranges::move(*emitted, std::back_inserter(queue));
  }
  return outcome;
}

// Wraps the single event in a one-element queue, so the cap, ordering and error rules are those of
// the list overload.
std::expected<RuntimeOutcome, RuntimeError> drain_events(SceneRuntime& runtime, Scene& scene,
                                                         const TypeRegistry& registry, SceneEvent event,
                                                         CommandResolver& resolver) {
  std::vector<SceneEvent> events;
  events.push_back(std::move(event));
  return drain_events(runtime, scene, registry, std::move(events), resolver);
}

}  // namespace qartore::scene
