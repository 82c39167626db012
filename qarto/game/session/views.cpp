#include "qarto/game/session/session.hpp"
#include "qarto/game/session/setup.hpp"

namespace qarto::game::session {

EntrantView GameSession::entrant_view(const EntrantState& entrant) const {
  return session::entrant_view(scene, entrant, scorers[entrant.scorer]);
}

std::vector<EntrantView> GameSession::entrant_views() const {
  std::vector<EntrantView> views;
  views.reserve(entrants.size());
  for (const EntrantState& entrant : entrants) views.push_back(entrant_view(entrant));
  return views;
}

std::vector<ScorerView> GameSession::scorer_views() const {
  std::vector<ScorerView> views;
  views.reserve(scorers.size());
  for (const ScorerState& line : scorers) views.push_back(line.view());
  return views;
}

}  // namespace qarto::game::session
