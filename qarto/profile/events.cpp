// Folding events of play into the lifetime counters.
#include <limits>
#include <string_view>

#include "qarto/profile/event.hpp"
#include "qarto/profile/profile.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/overloaded.hpp"

namespace qarto::profile {
namespace {

// The glyphs that draw the special foods, compared byte for byte: a glyph with
// a variation selector after it is ordinary food.
constexpr std::string_view drumstick_glyph = "\xF0\x9F\x8D\x97";  // U+1F357
constexpr std::string_view die_glyph = "\xF0\x9F\x8E\xB2";        // U+1F3B2
constexpr std::string_view egg_glyph = "\xF0\x9F\xA5\x9A";        // U+1F95A

// A count at its maximum stays there, and that is no change.
bool bump(std::uint64_t& count) {
  if (count == std::numeric_limits<std::uint64_t>::max()) return false;
  ++count;
  return true;
}

// Keeps a record, not a sum: with 5 stored, 5 or 3 changes nothing and 8 replaces it.
bool keep_larger(std::int32_t& stored, std::int32_t seen) {
  if (seen <= stored) return false;
  stored = seen;
  return true;
}

}  // namespace

// Updates counters and unlocks only and returns whether anything changed; achievements are not
// evaluated here. Call evaluate_event with the same event afterwards, since its conditions read
// these counters.
bool Profile::apply(ProfileEvent event) {
  Counters& c = counters;
  return std::visit(
      qartore::core::Overloaded{
          [&](ProfileEvent::WorldUnlock& e) { return e.id == "world.garden-gate" && grant(e.id); },
          [&](ProfileEvent::FoodEaten& e) {
            // Every food counts in the total, and a special glyph in its own counter too. The
            // results are joined with |= so that the second bump runs whatever the first returned.
            bool changed = bump(c.total_food);
            if (e.glyph == drumstick_glyph) changed |= bump(c.total_drumsticks);
            else if (e.glyph == die_glyph) changed |= bump(c.dice_collected);
            else if (e.glyph == egg_glyph) changed |= bump(c.eggs_eaten);
            return changed;
          },
          [&](ProfileEvent::ScoreGained& e) {
            // Must come before the cast below, which would turn -1 into the largest 64-bit number.
            if (e.points <= 0) return false;
            const std::uint64_t before = c.total_score;
            // The total stops at its maximum, and the comparison below then reports no change.
            c.total_score = qartore::core::saturating_add(before, static_cast<std::uint64_t>(e.points));
            return c.total_score != before;
          },
          [&](ProfileEvent::LengthReached& e) { return keep_larger(c.max_length, e.length); },
          [&](ProfileEvent::EggEaten&) {
            // An egg is food as well. Bumped on its own line because || would skip the second
            // count. A FoodEaten with the egg glyph raises the same two counters, so reporting one
            // egg both ways counts it twice.
            const bool food = bump(c.total_food);
            return bump(c.eggs_eaten) || food;
          },
          [&](ProfileEvent::SausageEaten& e) { return keep_larger(c.largest_sausage_eaten, e.size); },
          [&](ProfileEvent::LastAliveExit&) { return bump(c.last_alive_exits); },
          [&](ProfileEvent::RunPlayed&) { return bump(c.runs_played); },
          [&](ProfileEvent::Died& e) {
            // Taken first so that the || below cannot skip it.
            const bool total = bump(c.deaths_total);
            DeathCounters& d = c.deaths_by_cause;
            // Any cause other than "zap" or "crush" counts as a crash, so each death falls under
            // exactly one cause.
            std::uint64_t& by_cause = e.cause == "zap" ? d.zap : e.cause == "crush" ? d.crush : d.crash;
            return bump(by_cause) || total;
          },
          [&](ProfileEvent::RoundWon&) { return bump(c.rounds_won); },
          [&](ProfileEvent::Paused&) { return bump(c.pauses); },
          [&](ProfileEvent::AttractLoopWatched&) { return bump(c.attract_loops_watched); },
      },
      event.value);
}

}  // namespace qarto::profile
