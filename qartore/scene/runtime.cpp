/*
 * Builds the debug form of the event runtime's record, giving the next event id first and the cap
 * per drain second.
 */
#include "qartore/scene/runtime.hpp"

namespace qartore::scene {

core::DebugRepr debug_repr(const SceneRuntime& runtime) {
  return core::DebugRepr::record("SceneRuntime", {core::debug_field("next_event_id", runtime.next_event_id),
                                                  core::debug_field("max_events_per_drain",
                                                                    runtime.max_events_per_drain)});
}

}  // namespace qartore::scene
