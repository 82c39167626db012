/*
 * Turns the score table into one cell buffer, and tells the caller how to animate it: where the
 * list should scroll next and when the flashing next changes the picture. No state is kept between
 * calls; the clock and the scroll position come in as arguments, so the eased position has to be
 * passed back in as the next current one. Easing, flash timer and drawing share one freshness test
 * for the highlighted entry and so agree on when it ends. Entries start on row 4 under the title,
 * and the last row stays free.
 */
#include "qarto/game/high_scores_widget.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "qarto/skins/skin.hpp"
#include "qarto/text/text.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/render/contrast.hpp"

namespace qarto::game {

using qartore::render::Buffer;
using qartore::render::Cell;
using qartore::render::Color;

namespace {

constexpr Color title_colour{255, 221, 87};
constexpr Color row_colour{0, 0, 255};
// The flashing row swaps between these two pairs. Its rank and score use them as they are, without
// the contrast fitting that the other text gets.
constexpr Color flash_even_text{0, 0, 0};
constexpr Color flash_even_back{255, 255, 0};
constexpr Color flash_odd_text{255, 255, 0};
constexpr Color flash_odd_back{48, 48, 64};
constexpr std::uint64_t flash_phase_ms = 180;


// The highlighted entry's index while the highlight is fresh.
std::optional<std::size_t> fresh_highlight(const scores::HighScores& scores, std::uint64_t now_ms) {
  return scores.highlight_target_index(now_ms, score_highlight_ms);
}

// Rounded half away from zero; 0 for NaN and negatives.
std::size_t whole_row(float value) {
  // Negatives are cut to 0 before the cast, because a row index is unsigned.
  return qartore::core::saturating_cast<std::size_t>(std::max(qartore::core::round_half_away(value), 0.0f));
}

// The snake's own colours, for the name's even and odd characters: the
// scheme of the variant, classic and sausage in their one colour; white for
// a skin the game does not know.
skins::BodyColors name_colours(const scores::HighScoreEntry& entry) {
  // The entry stores its skin as text, so the lookup can fail; both name colours are then white.
  const auto skin = skins::snake_skin_from_name(entry.visual.skin);
  if (!skin) return {{255, 255, 255}, {255, 255, 255}};
  return skins::SnakeAppearance{entry.visual.variant, *skin, false}.body_colors();
}

// `text` as it reads on `back`; unchanged where nothing is known to be behind.
Color reading(Color text, std::optional<Color> back) {
  return back ? qartore::render::readable_text_color(text, *back) : text;
}

void write_text(Buffer& buffer, std::int32_t x, std::int32_t y, std::string_view text, Color fg,
                std::optional<Color> bg) {
  // Each code point takes one column, whatever its length in bytes. The write's result is dropped,
  // so a cell that the buffer refuses does not stop the rest of the text.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    qartore::core::next_code_point_lossy(text, at);
    (void)buffer.write_cell(x++, y, Cell::narrow(text.substr(start, at - start), fg, bg, 0));
  }
}

}  // namespace

std::optional<std::uint64_t> next_flash_change_ms(const scores::HighScores& scores, std::uint64_t now_ms) {
  // For a highlight at 1000 and now at 1400, the age is 400, two phases are complete, and the next
  // turn is 1000 + 3 × 180 = 1540. At an age of 3990 the next turn would be 5140, so the end at
  // 5001 wins.
  if (!fresh_highlight(scores, now_ms)) return std::nullopt;
  const std::uint64_t at = scores.highlight->at;
  const std::uint64_t age = now_ms > at ? now_ms - at : 0;
  // The row stops flashing once it is older than the highlight lasts.
  const std::uint64_t turn = at + (age / flash_phase_ms + 1) * flash_phase_ms;
  return std::min(turn, at + score_highlight_ms + 1);
}

qartore::attributes::NodeTypeId high_scores_type() { return qartore::attributes::NodeTypeId("gui.high_scores"); }

// The drawing code subtracts the same 5; if the two differ, the scroll target is worked out for
// another number of rows than the board shows.
std::int32_t score_visible_rows(std::int32_t height) { return std::max(height - 5, 0); }

float target_score_scroll(const scores::HighScores& scores, float current, std::uint64_t now_ms,
                          std::size_t visible_rows) {
  const std::size_t visible = std::max<std::size_t>(visible_rows, 1);
  // The last start row that still fills the board: 30 entries with 15 visible give 15, and a table
  // that fits gives 0.
  const std::size_t last = scores.entries.size() > visible ? scores.entries.size() - visible : 0;
  std::size_t target = whole_row(current);
  // Entry 20 on a board of 15 rows gives 20 - 7 = 13, which puts it in the middle. Without a fresh
  // highlight the target is the nearest whole row, so a half-finished scroll settles there.
  if (const auto index = fresh_highlight(scores, now_ms)) target = *index > visible / 2 ? *index - visible / 2 : 0;
  target = std::min(target, last);
  const float goal = static_cast<float>(target);
  // Each call covers 18% of what is left, so from 0 towards 13 the first step lands on 2.34. The
  // speed thus depends on how often this is called. The snap below 0.01 lets the easing end
  // exactly on the goal.
  const float next = std::abs(goal - current) < 0.01f ? goal : current + (goal - current) * 0.18f;
  return std::clamp(next, 0.0f, static_cast<float>(last));
}

std::optional<qartore::renderer::LayerRequest> render_high_scores_board(std::int32_t width, std::int32_t height,
                                                                        const scores::HighScores& scores, float scroll,
                                                                        std::uint64_t now_ms,
                                                                        std::optional<Color> backdrop) {
  auto made = Buffer::make(width, height);
  if (!made || width < 1 || height < 1) return std::nullopt;
  Buffer& board = *made;
  const Color row_text = reading(row_colour, backdrop);
  const qartore::text::TextStyle title_style{std::nullopt, std::nullopt, std::nullopt,
                                             reading(title_colour, backdrop)};
  // Without a title buffer the board is still drawn. A title wider than the board starts at column
  // 0.
  if (const auto title = text::render_text_buffer(text::font_from_name("future"), "HIGH SCORES", title_style)) {
    board.blit(*title, {std::max((width - title->width()) / 2, 0), 0});
  }
  const auto& entries = scores.entries;
  if (entries.empty()) {
    // 13 is the length of the message.
    write_text(board, std::max((width - 13) / 2, 0), std::max(height / 2, 1), "NO SCORES YET", row_text, std::nullopt);
  } else if (height > 5) {
    const auto visible = static_cast<std::size_t>(height - 5);
    // Clamped again here because `scroll` comes from the caller and the table may be shorter than
    // it expects.
    const std::size_t start = std::min(whole_row(scroll), entries.size() > visible ? entries.size() - visible : 0);
    std::size_t score_width = 1;
    // Measured over the whole table, not just the visible rows, so the name column keeps its width
    // while the list scrolls.
    for (const auto& entry : entries) score_width = std::max(score_width, fmt::formatted_size("{}", entry.score));
    // The 11 is 7 columns before the name, 1 between name and score, and 3 after the score. At
    // width 40 with scores of up to six digits, names get 23 columns (7 to 29) and scores start at
    // 31.
    const std::int32_t name_width = std::max(width - std::max(static_cast<std::int32_t>(score_width), 6) - 11, 0);
    const auto flashing = fresh_highlight(scores, now_ms);
    // Must divide the age as next_flash_change_ms does, or the board would turn at other moments
    // than the ones announced.
    const bool odd_phase =
        scores.highlight && ((now_ms > scores.highlight->at ? now_ms - scores.highlight->at : 0) / flash_phase_ms) % 2 == 1;
    for (std::size_t k = 0; k < visible && start + k < entries.size(); ++k) {
      const std::size_t index = start + k;
      const auto& entry = entries[index];
      const auto y = static_cast<std::int32_t>(4 + k);
      Color text = row_text;
      std::optional<Color> back;
      if (flashing == index) {
        text = odd_phase ? flash_odd_text : flash_even_text;
        back = odd_phase ? flash_odd_back : flash_even_back;
        // The fill goes first, since the texts written next would be wiped by it.
        board.fill_rect({{0, y}, {width, 1}}, Cell::narrow(" ", text, back, 0));
      }
      write_text(board, 3, y, fmt::format("{:02}", index + 1), text, back);
      const skins::BodyColors own = name_colours(entry);
      // Names are fitted to whatever is really behind them: the flash colour on a flashing row,
      // otherwise the backdrop.
      const std::optional<Color> behind = back ? back : backdrop;
      const Color even = reading(own.body, behind);
      const Color odd = own.shade == own.body ? even : reading(own.shade, behind);
      std::size_t at = 0;
      // A name that is too long is cut at the column limit, without a mark.
      for (std::int32_t column = 0; column < name_width && at < entry.name.size(); ++column) {
        const std::size_t begin = at;
        qartore::core::next_code_point_lossy(entry.name, at);
        (void)board.write_cell(7 + column, y,
                               Cell::narrow(std::string_view(entry.name).substr(begin, at - begin),
                                            column % 2 == 0 ? even : odd, back, 0));
      }
      const std::string score = fmt::format("{}", entry.score);
      write_text(board, width - 3 - static_cast<std::int32_t>(score.size()), y, score, text, back);
    }
  }
  return qartore::renderer::LayerRequest::make(std::move(board));
}

}  // namespace qarto::game
