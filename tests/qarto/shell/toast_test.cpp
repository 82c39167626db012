// Toasts over the shipped shell scene: the toaster's phases and the worm's
// rows over time, the bubble's size for a message, and the layout pass that
// places the performer, poses the worm and puts the bubble by its mouth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/assets/stores.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {
namespace {

using qartore::core::Box3i;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
namespace names = toast_nodes;

// The shell over the built-in scene, its toast nodes as shipped. (The
// program's render resources are installed for every test of this program by
// the environment in render_frame_test.cpp.)
struct ToastShell {
  qartore::assets::OverlayAssetStore store = qarto::assets::default_asset_store();
  std::optional<Director> director;

  ToastShell() {
    auto made = Director::from_shell_asset(registry(), store);
    if (!made) ADD_FAILURE() << made.error().message();
    else director.emplace(std::move(*made));
  }
  qartore::scene::Scene& scene() { return director->scene; }
  Toaster& toaster() { return director->toaster; }
  const qartore::scene::SceneNode& named(std::string_view name) {
    const auto id = scene().find_by_name(name);
    EXPECT_TRUE(id.has_value()) << name;
    return *scene().node(*id);
  }
  void step(float now) { toaster().step(scene(), registry(), FrameTimes{0, 0, now}); }
  void lay_out(std::int32_t width, std::int32_t height) {
    const auto laid = lay_out_toast(scene(), registry(), width, height);
    ASSERT_TRUE(laid.has_value()) << laid.error().message();
  }
  std::int32_t worm_y() { return named(names::worm).effective_position().y; }
  Box3i bounds(std::string_view name) { return named(name).effective_bounds(); }
  Vec3i at(std::string_view name) { return named(name).effective_position(); }
  bool hidden(std::string_view name) { return named(name).hidden(); }
};

TEST(Toast, StartingSizesTheBubbleForTheMessage) {
  const struct {
    const char* name;
    std::string message;
    std::int32_t text_width;
    std::int32_t lines;
  } cases[] = {
      {"empty", "", 1, 1},
      {"one line", "Achievement: A snaker's dozen", 29, 1},
      {"wide glyphs count two cells", "🐍🐍", 4, 1},
      {"capped at 48 cells and 3 lines", std::string(200, 'x'), 48, 3},
      {"two lines at 48", std::string(30, 'a') + " " + std::string(30, 'b'), 48, 2},
  };
  for (const auto& c : cases) {
    ToastShell shell;
    ASSERT_TRUE(shell.director);
    shell.toaster().push(ToastPerformance{c.message, "stripes", 3});
    shell.step(2.0f);
    EXPECT_EQ(shell.bounds(names::bubble).size.width, c.text_width + 8) << c.name;
    EXPECT_EQ(shell.bounds(names::bubble).size.height, c.lines + 2) << c.name;
    EXPECT_EQ(shell.bounds(names::label).size.width, c.text_width) << c.name;
    EXPECT_EQ(shell.bounds(names::label).size.height, c.lines) << c.name;
    EXPECT_EQ(shell.at(names::label), (Vec3i{4, 1, 0})) << c.name;
    const auto& label = shell.named(names::label);
    EXPECT_EQ(label.attr_string(qartore::gui::attr_gui_text(), "?"), c.message) << c.name;
    EXPECT_EQ(label.layer(), 10) << c.name;
    const auto& worm = shell.named(names::worm);
    EXPECT_EQ(worm.attr_string(simulation::attr_snake_skin(), ""), "stripes") << c.name;
    EXPECT_EQ(worm.attr_int(simulation::attr_snake_variant(), 0), 3) << c.name;
    EXPECT_EQ(shell.toaster().phase, ToastPhase::Rising) << c.name;
    EXPECT_EQ(shell.toaster().started_at, 2.0f) << c.name;
    EXPECT_TRUE(shell.toaster().queue.empty()) << c.name;
  }
}

TEST(Toast, AnAchievementIsAnnouncedByASolidWorm) {
  EXPECT_EQ(ToastPerformance::achievement("A snaker's dozen"),
            (ToastPerformance{"Achievement: A snaker's dozen", "solid", 5}));
}

// One toast of "Hi!" (0.25 s of typing, so the bubble holds 1.75 s) seen frame
// by frame: the worm's row, and which nodes show.
TEST(Toast, TheWormRisesSpeaksAndSinks) {
  ToastShell shell;
  ASSERT_TRUE(shell.director);
  shell.toaster().push(ToastPerformance{"Hi!", "solid", 5});
  const struct {
    float now;
    ToastPhase phase;
    std::int32_t worm_y;
    bool bubble_shown;
    bool performer_shown;
  } frames[] = {
      {1.0f, ToastPhase::Rising, 16, false, true},     // started: below the mask
      {1.1f, ToastPhase::Rising, 11, false, true},     // decelerating
      {1.2f, ToastPhase::Rising, 8, false, true},
      {1.3f, ToastPhase::Rising, 6, false, true},
      {1.45f, ToastPhase::Speaking, 5, true, true},    // risen, typing
      {3.0f, ToastPhase::Speaking, 5, true, true},
      {3.25f, ToastPhase::Sinking, 6, false, true},    // 0.1 s into sinking
      {3.35f, ToastPhase::Sinking, 10, false, true},   // accelerating
      {3.5f, ToastPhase::Idle, 16, false, false},
  };
  for (const auto& frame : frames) {
    shell.step(frame.now);
    EXPECT_EQ(shell.toaster().phase, frame.phase) << frame.now;
    EXPECT_EQ(shell.worm_y(), frame.worm_y) << frame.now;
    EXPECT_EQ(!shell.hidden(names::bubble), frame.bubble_shown) << frame.now;
    EXPECT_EQ(!shell.hidden(names::performer), frame.performer_shown) << frame.now;
    if (frame.now == 1.45f) {
      // The typing starts as the bubble opens, not when the frame came.
      EXPECT_FLOAT_EQ(shell.named(names::label).attr_float(qartore::gui::attr_dialogue_started_at(), 0.0f), 1.4f);
      EXPECT_FLOAT_EQ(shell.toaster().hold, 1.75f);
    }
  }
}

TEST(Toast, WormRowsAtTheEdgesOfRisingAndSinking) {
  EXPECT_EQ(rising_worm_y(0.0f), 16);
  EXPECT_EQ(rising_worm_y(0.4f), 5);
  EXPECT_EQ(rising_worm_y(9.0f), 5);
  EXPECT_EQ(sinking_worm_y(0.0f), 5);
  EXPECT_EQ(sinking_worm_y(0.3f), 16);
  EXPECT_EQ(sinking_worm_y(9.0f), 16);
}

// A frame gap longer than the whole toast finishes it in one step; the next
// queued toast waits for the step after.
TEST(Toast, ALongPauseEndsTheToastAtOnceAndTheNextFollows) {
  ToastShell shell;
  ASSERT_TRUE(shell.director);
  shell.toaster().push(ToastPerformance::achievement("First"));
  shell.toaster().push(ToastPerformance::achievement("Second"));
  shell.step(0.0f);
  shell.step(0.1f);
  ASSERT_EQ(shell.toaster().phase, ToastPhase::Rising);

  shell.step(100.0f);
  EXPECT_EQ(shell.toaster().phase, ToastPhase::Idle);
  EXPECT_EQ(shell.worm_y(), 16);
  EXPECT_TRUE(shell.hidden(names::bubble));
  EXPECT_TRUE(shell.hidden(names::performer));
  EXPECT_EQ(shell.toaster().queue.size(), 1u);

  shell.step(100.1f);
  EXPECT_EQ(shell.toaster().phase, ToastPhase::Rising);
  EXPECT_EQ(shell.named(names::label).attr_string(qartore::gui::attr_gui_text(), ""), "Achievement: Second");
  EXPECT_TRUE(shell.toaster().queue.empty());
}

TEST(Toast, VisibilityFollowsThePhase) {
  const struct {
    ToastPhase phase;
    bool bubble_hidden;
    bool performer_hidden;
  } cases[] = {
      {ToastPhase::Idle, true, true},
      {ToastPhase::Rising, true, false},
      {ToastPhase::Speaking, false, false},
      {ToastPhase::Sinking, true, false},
  };
  ToastShell shell;
  ASSERT_TRUE(shell.director);
  for (const auto& c : cases) {
    show_toast_nodes(shell.scene(), c.phase);
    EXPECT_EQ(shell.hidden(names::bubble), c.bubble_hidden) << static_cast<int>(c.phase);
    EXPECT_EQ(shell.hidden(names::performer), c.performer_hidden) << static_cast<int>(c.phase);
  }
}

// The risen worm at 120 × 40: the performer two cells in from the corner,
// the body up from the hole's centre and left along the top, drawn two
// columns per cell, and the bubble three cells left of the mouth.
TEST(Toast, TheLayoutPlacesThePerformerWormAndBubble) {
  ToastShell shell;
  ASSERT_TRUE(shell.director);
  shell.toaster().push(ToastPerformance{"", "solid", 5});
  shell.step(0.0f);
  shell.step(0.5f);
  ASSERT_EQ(shell.worm_y(), 5);
  shell.lay_out(120, 40);

  EXPECT_EQ(shell.at(names::performer), (Vec3i{98, 20, 0}));
  EXPECT_TRUE(shell.named(names::mask).clip_children());
  std::vector<Vec2i> trail{{8, 10}, {10, 10}, {12, 10}};
  for (int y = 11; y <= 19; ++y) trail.push_back({14, y});
  EXPECT_EQ(simulation::snake_trail(shell.named(names::worm)), trail);
  EXPECT_EQ(shell.named(names::worm).attr_int(simulation::attr_snake_length(), 0), 12);
  EXPECT_EQ(shell.named(names::worm).attr_string(qartore::scene::attr_node_direction(), ""), "left");

  const Vec3i mouth = shell.at(names::mouth);
  EXPECT_EQ(mouth.y, 10);
  EXPECT_LT(mouth.x, 4) << "the mouth lies left of the head, at performer column 4";
  EXPECT_EQ(shell.bounds(names::bubble), (Box3i{{0, 0, 0}, {9, 3, 1}}));
  EXPECT_EQ(shell.at(names::bubble), (Vec3i{98 + mouth.x - 9 - 3, 20 - 3 + 10 - 2, 0}));

  // The worm's row moves the whole body; the tail stays above the hole.
  shell.step(1.9f + 0.1f);
  ASSERT_EQ(shell.worm_y(), 6);
  shell.lay_out(120, 40);
  const auto sinking = simulation::snake_trail(shell.named(names::worm));
  ASSERT_FALSE(sinking.empty());
  EXPECT_EQ(sinking.front(), (Vec2i{8, 6 + 5}));
  EXPECT_EQ(sinking.back().x, 14);
}

TEST(Toast, TheBubbleFitsNarrowDisplaysAndWantsNoMouth) {
  const struct {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    bool mouth;
    Box3i bounds;
    std::int32_t x;
    std::int32_t y;
  } cases[] = {
      // 37 × 3 shrinks to the width less 4; the performer sits at column 8.
      {"narrow", 30, 40, true, {{0, 0, 0}, {26, 3, 1}}, -1, 25},
      // Tiny: at least one cell, two rows down.
      {"tiny", 3, 3, true, {{0, 0, 0}, {1, 1, 1}}, -1, 2},
      // No mouth: anchored at the performer's left edge, above the bottom.
      {"no mouth", 120, 40, false, {{0, 0, 0}, {37, 3, 1}}, 120 - 20 - 37 - 3, 40 - 3 - 2},
  };
  for (const auto& c : cases) {
    ToastShell shell;
    ASSERT_TRUE(shell.director);
    if (!c.mouth) {
      ASSERT_TRUE(shell.scene().remove_node_subtree(*shell.scene().find_by_name(names::mouth)));
    }
    shell.toaster().push(ToastPerformance::achievement("A snaker's dozen"));
    shell.step(0.0f);
    shell.step(1.0f);
    shell.lay_out(c.width, c.height);
    EXPECT_EQ(shell.bounds(names::bubble), c.bounds) << c.name;
    const Vec3i at = shell.at(names::bubble);
    if (c.x >= 0) {
      EXPECT_EQ(at.x, c.x) << c.name;
    } else {
      EXPECT_EQ(at.x, 0) << c.name << ": pushed against the left edge";
    }
    EXPECT_EQ(at.y, c.y) << c.name;
  }
}

// While no toast plays its nodes are hidden and left where they were; the
// frame that first shows a toast places it for the display of that frame.
TEST(Toast, AToastAfterTheDisplayChangedWhileIdleIsPlacedForTheNewSize) {
  const scores::HighScores table;
  for (const auto& [width, height] : {std::pair{80, 24}, std::pair{200, 60}}) {
    ToastShell shell;
    ASSERT_TRUE(shell.director);
    for (int frame = 0; frame < 3; ++frame) {
      const FrameTimes times{static_cast<std::uint64_t>(frame), 0, 0.0f};
      ASSERT_TRUE(shell.director->render_frame(registry(), table, 120, 40, times).has_value());
      EXPECT_TRUE(shell.hidden(names::performer));
      EXPECT_TRUE(shell.hidden(names::bubble));
    }
    shell.toaster().push(ToastPerformance::achievement("A snaker's dozen"));
    shell.step(0.0f);
    shell.step(1.0f);
    ASSERT_TRUE(shell.director->render_frame(registry(), table, width, height, FrameTimes{60, 1000, 1.0f}).has_value());
    EXPECT_FALSE(shell.hidden(names::performer)) << width;
    EXPECT_FALSE(shell.hidden(names::bubble)) << width;

    // The same toast laid out at once for that size.
    ToastShell fresh;
    ASSERT_TRUE(fresh.director);
    fresh.toaster().push(ToastPerformance::achievement("A snaker's dozen"));
    fresh.step(0.0f);
    fresh.step(1.0f);
    fresh.lay_out(width, height);
    for (const std::string_view name : {names::performer, names::worm, names::mouth, names::bubble}) {
      EXPECT_EQ(shell.at(name), fresh.at(name)) << name << " at " << width;
      EXPECT_EQ(shell.bounds(name), fresh.bounds(name)) << name << " at " << width;
    }
    EXPECT_EQ(simulation::snake_trail(shell.named(names::worm)), simulation::snake_trail(fresh.named(names::worm)));
  }
}

// Placing a still toast writes nothing: the renderer's caches stay warm.
TEST(Toast, AStillToastLeavesTheSceneUnchanged) {
  ToastShell shell;
  ASSERT_TRUE(shell.director);
  shell.toaster().push(ToastPerformance::achievement("A snaker's dozen"));
  shell.step(0.0f);
  shell.step(1.0f);
  const scores::HighScores table;
  const FrameTimes times{10, 1000, 1.0f};
  ASSERT_TRUE(shell.director->render_frame(registry(), table, 120, 40, times).has_value());
  ASSERT_TRUE(shell.director->render_frame(registry(), table, 120, 40, times).has_value());
  const std::uint64_t version = shell.scene().content_version();
  shell.step(1.0f);
  ASSERT_TRUE(shell.director->render_frame(registry(), table, 120, 40, times).has_value());
  EXPECT_EQ(shell.scene().content_version(), version);
}

}  // namespace
}  // namespace qarto::shell::testing
