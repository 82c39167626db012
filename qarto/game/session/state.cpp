/*
 * Builds an entrant's view from its stored template, so no scene or live actor is needed.
 */
#include "qarto/game/session/state.hpp"

#include "qarto/simulation/schema.hpp"

namespace qarto::game::session {

EntrantView EntrantState::view(const ScorerState& line) const {
  return EntrantView{line.view(), template_node.serialized_int(simulation::attr_snake_length(), 0), source, lives};
}

}  // namespace qarto::game::session
