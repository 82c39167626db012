// The player's deeds in a hosted game, recorded into the profile; each
// achievement they newly earn queues a toast.
#include <algorithm>

#include "qarto/profile/achievements.hpp"
#include "qarto/shell/director.hpp"
#include "qartore/core/overloaded.hpp"

namespace qarto::shell {

namespace {

namespace event = game::session::event;
using profile::ProfileEvent;

// The profile's reading of one report, for the human whose scorer key is
// `human`; none for reports that are not the human's deed.
std::optional<ProfileEvent> deed_of(const host::GameSessionEvent& report, std::string_view human) {
  // A report without a scorer never counts as the human's.
  const auto is_human = [&](const std::optional<host::ScorerView>& scorer) { return scorer && scorer->id == human; };
  return std::visit(
      qartore::core::Overloaded{
          [](const event::Unlock& unlock) -> std::optional<ProfileEvent> {
            return ProfileEvent::WorldUnlock{unlock.key};
          },
          [](const event::Death& death) -> std::optional<ProfileEvent> { return ProfileEvent::Died{death.cause}; },
          [](const event::FoodEaten& food) -> std::optional<ProfileEvent> {
            return ProfileEvent::FoodEaten{food.glyph};
          },
          [&](const event::ActorEaten& eaten) -> std::optional<ProfileEvent> {
            if (!is_human(eaten.eater_scorer)) return std::nullopt;
            // A snake eaten is known by its skin; a chick by its stage.
            if (eaten.eaten.skin == "sausage") return ProfileEvent::SausageEaten{eaten.eaten.prey_width};
            // Any other actor, such as a chick at a later stage, falls through to no deed.
            if (eaten.eaten.chick_stage == "hatching" || eaten.eaten.chick_stage == "egg") {
              return ProfileEvent::EggEaten{};
            }
            return std::nullopt;
          },
          [](const event::SurvivorExit&) -> std::optional<ProfileEvent> { return ProfileEvent::LastAliveExit{}; },
          [&](const event::RoundWon& won) -> std::optional<ProfileEvent> {
            // The winner is compared by scorer id, so a round won by another entrant records
            // nothing.
            if (won.winner.id != human) return std::nullopt;
            return ProfileEvent::RoundWon{};
          },
          [&](const event::Score& score) -> std::optional<ProfileEvent> {
            if (score.scorer.id != human) return std::nullopt;
            return ProfileEvent::ScoreGained{score.amount};
          },
          [](const event::GameOver&) -> std::optional<ProfileEvent> { return ProfileEvent::RunPlayed{}; },
          [](const auto&) -> std::optional<ProfileEvent> { return std::nullopt; },
      },
      report);
}

}  // namespace

// Finds the human among the entrants, records the length reached, then translates each report in
// order and records those that are the human's deeds. Both kinds go through record_profile_event,
// so either can queue a toast.
void Director::apply_profile_events(bool controllers_human, std::span<const host::GameSessionEvent> events,
                                    std::span<const host::EntrantView> views, profile::Profile& profile,
                                    bool& profile_dirty) {
  if (!controllers_human || views.empty()) return;
  // The first human entrant is taken; its scorer id is what the reports are compared with.
  const auto human = std::find_if(views.begin(), views.end(), [](const host::EntrantView& view) {
    return view.source == game::session::ControllerSource::Human;
  });
  if (human == views.end()) return;
  // The length comes from the view and not from a report, so it is recorded on each call, even
  // when the list of events is empty.
  record_profile_event(profile, profile_dirty, ProfileEvent::LengthReached{human->length});
  for (const auto& report : events) {
    if (auto deed = deed_of(report, human->scorer.id)) record_profile_event(profile, profile_dirty, std::move(*deed));
  }
}

// Applies one event to the profile, then asks which achievements it triggered. The order matters:
// the evaluation has to see the profile with the event already counted.
void Director::record_profile_event(profile::Profile& profile, bool& profile_dirty, profile::ProfileEvent event) {
  const bool changed = profile.apply(event);
  const auto earned = profile.evaluate_triggered(&event);
  // The flag is only raised here, never lowered, so one flag can gather the changes of many events
  // until the caller deals with them.
  if (changed || !earned.empty()) profile_dirty = true;
  // Several achievements earned by one event are queued one by one, in the order the profile
  // returns them.
  for (const profile::Achievement* achievement : earned) {
    toaster.push(ToastPerformance::achievement(achievement->title));
  }
}

}  // namespace qarto::shell
