// The high-scores board: the persisted table drawn as one cell buffer, a
// figlet title over one row per entry (rank, name, score), the entry just
// scored flashing for four seconds and scrolled into view. Pages mark where
// they want a board with a "gui.high_scores" node; the shell sizes, draws and
// scrolls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "qarto/scores/scores.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/render/color.hpp"
#include "qartore/renderer/layer.hpp"

namespace qarto::game {

// "gui.high_scores".
qartore::attributes::NodeTypeId high_scores_type();

// How long the entry just scored flashes and stays scrolled into view.
inline constexpr std::uint64_t score_highlight_ms = 4000;

// The entry rows a board of that height shows: height − 5, at least 0.
std::int32_t score_visible_rows(std::int32_t height);

// The next scroll position (the first visible entry, fractional while it
// eases) towards the highlighted entry, centred, or else the current row.
float target_score_scroll(const scores::HighScores& scores, float current, std::uint64_t now_ms,
                          std::size_t visible_rows);

// The next moment (in the clock of `now_ms`) after `now_ms` at which the
// flashing of the entry just scored changes the board: its next turn of
// colours, or the end of the flashing. None while no entry flashes.
std::optional<std::uint64_t> next_flash_change_ms(const scores::HighScores& scores, std::uint64_t now_ms);

// The board at width × height, its list starting at entry `scroll`; none when
// a side is below 1. `backdrop` is the colour the board lies on, when known:
// the text it writes without a background of its own (title, ranks, scores,
// names) then keeps its hue at a lightness that reads on it, as names on a
// flashing row do on the row's background. Names take their snakes' colours,
// and no one background lets the dark skins and the light ones all read.
std::optional<qartore::renderer::LayerRequest> render_high_scores_board(
    std::int32_t width, std::int32_t height, const scores::HighScores& scores, float scroll, std::uint64_t now_ms,
    std::optional<qartore::render::Color> backdrop = std::nullopt);

}  // namespace qarto::game
