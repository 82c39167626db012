// What happened in play, as the shell reports it to the profile. The order of
// the variants is fixed: achievement conditions and saved data rely on it.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qarto::profile {

struct ProfileEvent {
  // An unlock id reported by the world of a running game.
  struct WorldUnlock {
    std::string id;
    friend bool operator==(const WorldUnlock&, const WorldUnlock&) = default;
  };
  // The player's snake ate a food item drawn with this glyph.
  struct FoodEaten {
    std::string glyph;
    friend bool operator==(const FoodEaten&, const FoodEaten&) = default;
  };
  struct ScoreGained {
    std::int32_t points = 0;
    friend bool operator==(const ScoreGained&, const ScoreGained&) = default;
  };
  struct LengthReached {
    std::int32_t length = 0;
    friend bool operator==(const LengthReached&, const LengthReached&) = default;
  };
  struct EggEaten {
    friend bool operator==(const EggEaten&, const EggEaten&) = default;
  };
  struct SausageEaten {
    std::int32_t size = 0;
    friend bool operator==(const SausageEaten&, const SausageEaten&) = default;
  };
  // The running game reported the player's snake as the last one alive.
  struct LastAliveExit {
    friend bool operator==(const LastAliveExit&, const LastAliveExit&) = default;
  };
  struct RunPlayed {
    friend bool operator==(const RunPlayed&, const RunPlayed&) = default;
  };
  struct Died {
    std::string cause;
    friend bool operator==(const Died&, const Died&) = default;
  };
  struct RoundWon {
    friend bool operator==(const RoundWon&, const RoundWon&) = default;
  };
  struct Paused {
    friend bool operator==(const Paused&, const Paused&) = default;
  };
  struct AttractLoopWatched {
    friend bool operator==(const AttractLoopWatched&, const AttractLoopWatched&) = default;
  };

  using Variant = std::variant<WorldUnlock, FoodEaten, ScoreGained, LengthReached, EggEaten, SausageEaten,
                               LastAliveExit, RunPlayed, Died, RoundWon, Paused, AttractLoopWatched>;

  Variant value;

  template <typename V>
    requires std::constructible_from<Variant, V&&> && (!std::same_as<std::remove_cvref_t<V>, ProfileEvent>)
  ProfileEvent(V&& v) : value(std::forward<V>(v)) {}

  friend bool operator==(const ProfileEvent&, const ProfileEvent&) = default;
};

}  // namespace qarto::profile
