// Scene events built for the widget tests, and readable failure output for
// the hooks' answers.
#pragma once

#include <ostream>

#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"

namespace qartore::scene {
// Gives each event built here the id 1 and lets key and pointer fill in a kind that event wraps
// with its target, while PrintTo, found by argument-dependent lookup in EventResponse's own
// namespace, has GoogleTest print the debug text.
inline void PrintTo(const EventResponse& response, std::ostream* os) { *os << core::debug(response); }
}  // namespace qartore::scene

namespace gui_test {

inline qartore::scene::SceneEvent event(qartore::core::NodeId target, qartore::scene::SceneEventKind kind) {
  return {std::move(kind), qartore::core::EventId{1}, target};
}
inline qartore::scene::SceneEvent key(qartore::core::NodeId target, qartore::scene::Key k,
                                      qartore::scene::EventModifiers modifiers = {},
                                      qartore::scene::KeyPhase phase = qartore::scene::KeyPhase::Press) {
  return event(target, qartore::scene::SceneEventKind::Key{std::move(k), modifiers, phase});
}
inline qartore::scene::SceneEvent pointer(
    qartore::core::NodeId target, qartore::core::Vec2i at, qartore::scene::PointerPhase phase,
    qartore::scene::PointerButton button = qartore::scene::PointerButton::Primary) {
  // Both {} fields keep their default values; a caller chooses position, phase and button, and a
  // test that needs more sets it on the result.
  return event(target, qartore::scene::SceneEventKind::Pointer{at, {}, phase, button, {}});
}

}  // namespace gui_test
