/*
 * Reduces the playing track and the wanted one to one step, so a matching track plays on.
 */
#include "qarto/shell/music.hpp"

namespace qarto::shell::music {

MusicAction music_action(const std::optional<std::string>& current, std::optional<std::string_view> desired) {
  if (!desired) return current ? MusicAction{action::Stop{}} : MusicAction{action::Keep{}};
  if (current == desired) return action::Keep{};
  return action::Play{std::string(*desired)};
}

}  // namespace qarto::shell::music
