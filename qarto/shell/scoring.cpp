/*
 * Turns a hosted game's reports into calls on the high scores. Points and highlights are both
 * keyed by participant_identity, so the two name a scorer in the same way. Apart from the table
 * and the dirty flag handed in, no state is kept between calls.
 */
#include "qarto/shell/scoring.hpp"

#include <algorithm>

namespace qarto::shell::scoring {

namespace event = game::session::event;

scores::ParticipantIdentity participant_identity(std::uint64_t session, const ScorerView& scorer) {
  // A negative variant counts as 0; cast directly, -1 would become 4294967295.
  return scores::ParticipantIdentity::with_kind(session, scorer.serial, scorer.name, scorer.kind, scorer.skin,
                                                static_cast<std::uint32_t>(std::max(scorer.variant, 0)));
}

void apply_session_events(scores::HighScores& high_scores, std::uint64_t session, std::string_view mode_name,
                          std::uint64_t elapsed_ms, bool& scores_dirty, std::span<const GameSessionEvent> events) {
  for (const GameSessionEvent& report : events) {
    if (const auto* score = std::get_if<event::Score>(&report)) {
      // Amounts below 1 leave the table and the dirty flag alone, and the cast to unsigned below
      // needs a positive value.
      if (score->amount < 1) continue;
      high_scores.add_score(participant_identity(session, score->scorer), static_cast<std::uint32_t>(score->amount),
                            mode_name, std::nullopt);
      scores_dirty = true;
    } else if (const auto* won = std::get_if<event::RoundWon>(&report)) {
      // The first winner of a burst keeps the boards for the hold time.
      if (high_scores.highlight_target_index(elapsed_ms, highlight_hold_ms)) continue;
      high_scores.highlight_entry(participant_identity(session, won->winner).id(), elapsed_ms);
    }
  }
}

std::optional<std::size_t> best_entrant(std::span<const EntrantView> views) {
  const auto best_where = [&](auto&& counts) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (!counts(views[i])) continue;
      // Equal scores replace the earlier entrant: 5, 9, 9 gives index 2.
      if (!best || views[i].scorer.score >= views[*best].scorer.score) best = i;
    }
    return best;
  };
  const auto human = best_where([](const EntrantView& view) {
    return view.source == game::session::ControllerSource::Human;
  });
  // A human with 3 points goes before a computer player with 50.
  return human ? human : best_where([](const EntrantView&) { return true; });
}

void highlight_best_entrant(scores::HighScores& high_scores, std::uint64_t session, std::uint64_t elapsed_ms,
                            std::vector<EntrantView> views) {
  const auto best = best_entrant(views);
  if (!best) return;
  // Unlike a round winner, this highlight does not wait for an earlier one's hold time to pass.
  high_scores.highlight_entry(participant_identity(session, views[*best].scorer).id(), elapsed_ms);
}

}  // namespace qarto::shell::scoring
