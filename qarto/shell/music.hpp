// The shell's music decision compared with what plays: keep it, stop it, or
// play another track. (What should play is `Director::desired_music`.)
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace qarto::shell::music {

namespace action {
struct Keep {
  friend bool operator==(const Keep&, const Keep&) = default;
};
struct Stop {
  friend bool operator==(const Stop&, const Stop&) = default;
};
struct Play {
  std::string path;
  friend bool operator==(const Play&, const Play&) = default;
};
}  // namespace action

using MusicAction = std::variant<action::Keep, action::Stop, action::Play>;

MusicAction music_action(const std::optional<std::string>& current, std::optional<std::string_view> desired);

}  // namespace qarto::shell::music
