// What the shell does by itself while no input comes: a page at rest names
// the tick its picture next changes at, drawn at every tick between it is
// the same, and at that tick it is not. Pages where something moves at
// every tick say so.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>

#include "qarto/game/high_scores_widget.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qarto/shell/built_in_shell.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {
namespace {

using qartore::render::Buffer;

// One frame of the shell at `tick` (its start), or at a millisecond between
// ticks, advanced from the last.
struct TickFrames {
  BuiltInShell& shell;
  std::uint64_t tick = 0;
  std::uint64_t ms = 0;

  IoResult<Buffer> at(std::uint64_t next) {
    tick = next;
    return at_ms(next * tick_ms);
  }
  IoResult<Buffer> at_ms(std::uint64_t when) {
    const double seconds = static_cast<double>(when) / 1000.0;
    const auto dt = static_cast<float>(seconds - shell.clock);
    shell.clock = seconds;
    shell.lent.at(seconds);
    ms = when;
    auto context = shell.lent.context();
    if (auto advanced = shell.director->advance(context, dt); !advanced) return std::unexpected(advanced.error());
    auto drawn = shell.render(120, 40);
    if (!drawn) return std::unexpected(drawn.error());
    return **drawn;
  }
  ShellOutlook outlook() { return shell.director->outlook(registry(), shell.lent.high_scores, shell.lent.times); }
};

// The paused game's focused button blinks its marker, and the player's
// card on the modes page shows a snake that blinks now and then: over
// twenty seconds each change comes exactly at the tick foreseen.
TEST(ShellOutlook, APageAtRestChangesFirstAtTheTickItForesaw) {
  const struct {
    const char* page;
    std::function<void(BuiltInShell&)> arrive;
    int changes;  // at least, in twenty seconds
  } cases[] = {
      {"a paused game", [](BuiltInShell& shell) { shell.pause_a_game(); }, 20},
      {"the modes page on the player's card", [](BuiltInShell& shell) { shell.focus_the_players_card(15); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    BuiltInShell shell;
    ASSERT_TRUE(shell.director);
    c.arrive(shell);
    if (HasFatalFailure()) return;
    TickFrames frames{shell};
    auto shown = frames.at(static_cast<std::uint64_t>(shell.clock * 10.0) + 1);
    ASSERT_TRUE(shown.has_value()) << shown.error().message();
    const std::uint64_t end = frames.tick + 200;
    int changes = 0;
    while (frames.tick < end) {
      const ShellOutlook outlook = frames.outlook();
      ASSERT_FALSE(outlook.moving) << "tick " << frames.tick;
      ASSERT_TRUE(outlook.next_ms.has_value()) << "tick " << frames.tick;
      ASSERT_EQ(*outlook.next_ms % tick_ms, 0u);
      const std::uint64_t next = *outlook.next_ms / tick_ms;
      ASSERT_GT(next, frames.tick);
      ASSERT_LE(next, frames.tick + StillMoments::look_ahead_ticks);
      while (frames.tick + 1 < next) {
        auto same = frames.at(frames.tick + 1);
        ASSERT_TRUE(same.has_value()) << same.error().message();
        ASSERT_EQ(*same, *shown) << "tick " << frames.tick << " before the foreseen " << next;
      }
      auto after = frames.at(next);
      ASSERT_TRUE(after.has_value()) << after.error().message();
      // A tick looked at again when nothing was seen to change by then.
      if (*after == *shown) continue;
      ++changes;
      shown = std::move(after);
    }
    EXPECT_GE(changes, c.changes);
  }
}

// Pages that stand still after a second on them: the ladders and the
// compendium name a tick to come (a blink, a sprite's next frame), on the
// high-score page nothing changes before input, and the teletext settings
// page names the moment its header's clock next turns (its service
// broadcasts in time).
TEST(ShellOutlook, WhatEachPageForesees) {
  const struct {
    const char* action;
    const char* page;
    bool moving;
    bool scheduled;
    // When scheduled, at most this far ahead; 0 for no bound.
    std::uint64_t within_ms = 0;
  } cases[] = {
      {"replace:shell.ladders", "shell.ladders", false, true},
      {"replace:shell.compendium", "shell.compendium", false, true},
      {"replace:shell.high_scores", "shell.high_scores", false, false},
      // The header's clock turns within a second, shown at the next slot.
      {"replace:shell.settings", "shell.settings", false, true, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    BuiltInShell shell;
    shell.run(3);
    shell.show(c.action, c.page);
    if (HasFatalFailure()) return;
    TickFrames frames{shell};
    const auto shown = frames.at(static_cast<std::uint64_t>(shell.clock * 10.0) + 1);
    ASSERT_TRUE(shown.has_value()) << shown.error().message();
    const ShellOutlook outlook = frames.outlook();
    EXPECT_EQ(outlook.moving, c.moving);
    if (c.moving) continue;
    EXPECT_EQ(outlook.next_ms.has_value(), c.scheduled);
    if (outlook.next_ms) {
      EXPECT_GT(*outlook.next_ms, frames.tick * tick_ms);
      if (c.within_ms != 0) {
        EXPECT_LE(*outlook.next_ms, frames.tick * tick_ms + c.within_ms);
      }
      continue;
    }
    // A minute on, with no input between, the page is drawn the same.
    const auto later = frames.at(frames.tick + 600);
    ASSERT_TRUE(later.has_value()) << later.error().message();
    EXPECT_EQ(*later, *shown);
  }
}

// The row just scored flashes for four seconds, its colours turning every
// 180 ms: once the board has scrolled to it the page is not drawn at every
// frame, but at each turn it foresees, and between them it stands still;
// once the row stops flashing nothing more is foreseen.
TEST(ShellOutlook, TheRowJustScoredFlashesAtTheMomentsItForesaw) {
  BuiltInShell shell;
  shell.run(3);
  shell.show("replace:shell.high_scores", "shell.high_scores");
  if (HasFatalFailure()) return;
  auto& table = shell.lent.high_scores;
  for (int i = static_cast<int>(table.entries.size()); i < 30; ++i) {
    scores::HighScoreEntry entry;
    entry.id = fmt::format("row{}", i);
    entry.name = fmt::format("Snake {}", i);
    entry.score = 10;
    table.entries.push_back(entry);
  }
  // Far down the list, so that the board scrolls to it first.
  table.highlight = scores::Highlight{table.entries[25].id, shell.lent.times.elapsed_ms};
  const std::uint64_t start = shell.lent.times.elapsed_ms;
  TickFrames frames{shell, 0, start};
  const std::uint64_t& now = frames.ms;
  const auto frame_at = [&](std::uint64_t ms) { return frames.at_ms(ms); };
  const auto outlook = [&] { return shell.director->outlook(registry(), table, shell.lent.times); };
  auto shown = frame_at(now + 16);
  ASSERT_TRUE(shown.has_value()) << shown.error().message();
  int scrolled = 0, turns = 0;
  while (outlook().moving) {
    ASSERT_LT(++scrolled, 120) << "the board scrolls to the row and stops";
    shown = frame_at(now + 16);
    ASSERT_TRUE(shown.has_value()) << shown.error().message();
  }
  while (now < start + game::score_highlight_ms + 1000) {
    const ShellOutlook ahead = outlook();
    ASSERT_FALSE(ahead.moving) << "at " << now - start << " ms";
    if (!ahead.next_ms) break;
    ASSERT_GT(*ahead.next_ms, now);
    for (const std::uint64_t between : {now + 1, (now + *ahead.next_ms) / 2, *ahead.next_ms - 1}) {
      if (between <= now || between >= *ahead.next_ms) continue;
      auto same = frame_at(between);
      ASSERT_TRUE(same.has_value()) << same.error().message();
      ASSERT_EQ(*same, *shown) << "at " << between - start << " ms, before the foreseen " << *ahead.next_ms - start;
    }
    auto after = frame_at(*ahead.next_ms);
    ASSERT_TRUE(after.has_value()) << after.error().message();
    EXPECT_NE(*after, *shown) << "at the foreseen " << now - start << " ms";
    shown = std::move(after);
    ++turns;
  }
  EXPECT_GT(now, start + game::score_highlight_ms) << "the flashing was foreseen to its end";
  EXPECT_GE(turns, 20);
  EXPECT_FALSE(outlook().next_ms.has_value()) << "nothing moves once the row stops flashing";
}

// The attract's score page lays its board on a wooden sign, whose tail the
// sign draws as a sprite of one file through a copy of the tail's sprite
// node (which, naming no file of its own, reads the beat): with no score
// flashing, that picture never moves, and the page is not drawn at every
// frame for it. An animated sprite the sign draws the same way moves.
TEST(ShellOutlook, ASignsTailMovesOnlyWhenItsDrawnSpriteDoes) {
  BuiltInShell shell;
  shell.run(3);
  shell.show("replace:shell.attract.scores", "shell.attract.scores");
  if (HasFatalFailure()) return;
  TickFrames frames{shell};
  const auto shown = frames.at(static_cast<std::uint64_t>(shell.clock * 10.0) + 1);
  ASSERT_TRUE(shown.has_value()) << shown.error().message();
  EXPECT_FALSE(frames.outlook().moving);

  auto& scene = shell.director->scene;
  const auto sign = scene.find_by_name("shell.high_scores.sign");
  ASSERT_TRUE(sign.has_value());
  const auto sprite = scene.add_typed_node(*sign, qartore::sprite_node::sprite_node_type(), {2, 2, 0},
                                           {{0, 0, 0}, {1, 1, 1}}, qartore::sprite_node::sprite_node_attributes());
  ASSERT_TRUE(sprite.has_value());
  ASSERT_TRUE(scene.node_mut(*sprite)->set_attribute(qartore::sprite_node::attr_sprite_path(),
                                                    qartore::attributes::AttributeValue::string("sprites/bush/idle")));
  const auto animated = frames.at(frames.tick + 1);
  ASSERT_TRUE(animated.has_value()) << animated.error().message();
  EXPECT_TRUE(frames.outlook().moving);
}

}  // namespace
}  // namespace qarto::shell::testing
