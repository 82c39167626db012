// A hosted game's reports turned into high scores: points into the table
// under a participant identity, and the highlight that makes the boards
// scroll to the entry of the moment. (The profile side is the Director's:
// `apply_profile_events`, `record_profile_event`.)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qarto/game/session/state.hpp"
#include "qarto/scores/scores.hpp"

namespace qarto::shell::scoring {

using game::session::EntrantView;
using game::session::GameSessionEvent;
using game::session::ScorerView;

// How long a highlight holds against a later round winner, in milliseconds.
inline constexpr std::uint64_t highlight_hold_ms = 4000;

// The scorer in the game `session` (the host's session id).
scores::ParticipantIdentity participant_identity(std::uint64_t session, const ScorerView& scorer);

// Points of 1 or more go to their scorer's row with the mode name (and raise
// `scores_dirty`); a round winner is highlighted unless a highlight of the
// last 4000 ms still names a row. Other reports change nothing.
void apply_session_events(scores::HighScores& high_scores, std::uint64_t session, std::string_view mode_name,
                          std::uint64_t elapsed_ms, bool& scores_dirty, std::span<const GameSessionEvent> events);

// The best human entrant by score, else the best of all; on equal scores the
// later one in the list. None for no entrants.
std::optional<std::size_t> best_entrant(std::span<const EntrantView> views);

// Highlights the best entrant's row at `elapsed_ms`; nothing for no entrants.
void highlight_best_entrant(scores::HighScores& high_scores, std::uint64_t session, std::uint64_t elapsed_ms,
                            std::vector<EntrantView> views);

}  // namespace qarto::shell::scoring
