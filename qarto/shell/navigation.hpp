// Page changes and the transitions they carry: the four changes of the page
// stack, the transition style and colours of each, the six specs the shell
// uses by name, and the snake wipe chosen from the frame's clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "qartore/core/ids.hpp"
#include "qartore/render/color.hpp"

namespace qarto::shell {

using qartore::core::NodeId;

namespace page_change {
// Puts the page on top.
struct Push {
  NodeId page;
  friend bool operator==(const Push&, const Push&) = default;
};
// Removes the top page unless it is the only one.
struct Pop {
  friend bool operator==(const Pop&, const Pop&) = default;
};
// Pops unless the page is the only one, then replaces the new top: [A, B, C] gives [A, page].
struct PopReplace {
  NodeId page;
  friend bool operator==(const PopReplace&, const PopReplace&) = default;
};
struct Replace {
  NodeId page;
  friend bool operator==(const Replace&, const Replace&) = default;
};
}  // namespace page_change

using PageChange = std::variant<page_change::Push, page_change::Pop, page_change::PopReplace, page_change::Replace>;

// A transition style key ("none" for no transition) and the two colours it draws with.
struct TransitionSpec {
  std::string style;
  qartore::render::Color fg;
  qartore::render::Color bg;
  friend bool operator==(const TransitionSpec&, const TransitionSpec&) = default;
};

namespace spec {
// Every action started by input; auto-advance outside the attract pair.
TransitionSpec default_spec();
// "play" and "mode:".
TransitionSpec game();
// Between the two attract pages, with one of the four snake wipes.
TransitionSpec attract_wipe(std::uint64_t seed);
// Leaving a game for the high scores.
TransitionSpec abandon();
// A finished "chonk" game going to the winner page.
TransitionSpec winner();
// No transition at all.
TransitionSpec none();
}  // namespace spec

// One of the four snake wipes, 0 up, 1 down, 2 left, 3 right, mixed from a seed.
std::uint32_t snake_wipe_index(std::uint64_t seed);

// The attract wipe between "shell.attract.full" and "shell.attract.scores"
// (either way), the default spec otherwise.
TransitionSpec auto_advance_spec(std::string_view from, std::string_view to, std::uint64_t seed);

// The pages the shell finds by name.
namespace pages {
inline constexpr std::string_view attract_full = "shell.attract.full";
inline constexpr std::string_view attract_scores = "shell.attract.scores";
inline constexpr std::string_view playing = "shell.playing";
inline constexpr std::string_view paused = "shell.paused";
inline constexpr std::string_view fastforward = "shell.fastforward";
inline constexpr std::string_view fastforward_static = "fastforward.tv.static";
inline constexpr std::string_view winner = "shell.winner";
inline constexpr std::string_view modes = "shell.modes";
inline constexpr std::string_view select = "shell.select";
inline constexpr std::string_view modes_snake = "modes.snake";
inline constexpr std::string_view winner_score = "winner.score";
inline constexpr std::string_view transition = "shell.transition";
inline constexpr std::string_view toast = "shell.toast";
inline constexpr std::string_view toast_performer = "toast.performer";
inline constexpr std::string_view host_play = "host.play";
}  // namespace pages

// The fast-forward page's schedule: the index of the half second since the
// page was entered, 0 to 4.
std::size_t fast_forward_step(float since_entered);

}  // namespace qarto::shell
