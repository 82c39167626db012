// A game in play as the terminal shows it: the game's picture, its viewport
// on the playing page and the screen above, each repainted only where it
// changed, in surfaces that take turns while the pictures before are held.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <utility>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qarto/shell/built_in_shell.hpp"

namespace qarto::shell::testing {
namespace {

// Two shells two seconds into the same game: one keeps what it worked out,
// the other is made to forget it before each frame.
class ShellPlayedFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kept.director && fresh.director);
    for (BuiltInShell* shell : {&kept, &fresh}) {
      shell->play_for_two_seconds();
      if (HasFatalFailure()) return;
    }
  }

  BuiltInShell kept;
  BuiltInShell fresh;
};

// Every frame of four seconds of play is the one a shell whose renderers
// keep nothing draws, and the frames a caller still holds keep what they
// showed.
TEST_F(ShellPlayedFrames, EveryFrameOfPlayIsWhatAFullRepaintDraws) {
  std::vector<std::pair<qartore::renderer::SharedBuffer, qartore::render::Buffer>> held;
  int changed = 0;
  std::optional<qartore::render::Buffer> last;
  for (int frame = 0; frame < 120; ++frame) {
    kept.run(1);
    fresh.run(1);
    fresh.director->clear_render_caches();
    const auto shown = kept.render(120, 40);
    const auto expected = fresh.render(120, 40);
    ASSERT_TRUE(shown.has_value() && expected.has_value());
    ASSERT_EQ(**shown, **expected) << "frame " << frame << "\n"
                                   << fmt::format("{}", fmt::join(qartore::render::frame_rows(**shown), "\n"));
    for (const auto& [picture, copy] : held) ASSERT_EQ(*picture, copy) << "frame " << frame;
    changed += last && **shown != *last;
    last = **shown;
    if (frame % 5 == 0) held.emplace_back(*shown, **shown);
    if (held.size() > 3) held.erase(held.begin());
  }
  EXPECT_GE(changed, 30) << "the snakes moved";
}

// What a frame of play skips rewriting (the transition's fit, the toast's
// nodes shown or hidden, the host's configuration) it skips only while the
// scene stands: across display sizes, page transitions and a toast from its
// start to its end, every frame is the one drawn by a shell that keeps none
// of it.
TEST_F(ShellPlayedFrames, KeptWritesDrawWhatFreshOnesDrawAcrossSizesAndAToast) {
  struct Size {
    std::uint32_t width, height;
  };
  const std::vector<Size> sizes{{120, 40}, {80, 24}, {80, 24}, {133, 47}, {120, 40}};
  std::set<ToastPhase> phases;
  for (int frame = 0; frame < 200; ++frame) {
    if (frame == 10) {
      for (BuiltInShell* shell : {&kept, &fresh}) shell->director->toaster.push(ToastPerformance::achievement("Kept"));
    }
    // Page transitions draw at the display's size: the pause page comes in
    // just after a change of size and goes out just after another.
    for (const auto& [at, action] : {std::pair{62, "push:shell.paused"}, std::pair{81, "pop"}}) {
      if (frame != at) continue;
      for (BuiltInShell* shell : {&kept, &fresh}) {
        const auto ran = shell->director->run_action_with_spec(action, spec::default_spec(),
                                                               static_cast<float>(shell->clock));
        ASSERT_TRUE(ran.has_value()) << action;
      }
    }
    kept.run(1);
    fresh.run(1);
    Director& forgetful = *fresh.director;
    forgetful.clear_render_caches();
    forgetful.fitted_transition.reset();
    forgetful.shown_toast.reset();
    forgetful.host_configs.clear();
    forgetful.all_teletext_viewers.forget();
    forgetful.has_playing_page.forget();
    const Size size = sizes[static_cast<std::size_t>(frame / 20) % sizes.size()];
    const auto shown = kept.render(size.width, size.height);
    const auto expected = fresh.render(size.width, size.height);
    ASSERT_TRUE(shown.has_value() && expected.has_value());
    ASSERT_EQ(**shown, **expected) << "frame " << frame << " at " << size.width << "x" << size.height << "\n"
                                   << fmt::format("{}", fmt::join(qartore::render::frame_rows(**shown), "\n"));
    phases.insert(kept.director->toaster.phase);
  }
  EXPECT_TRUE(phases.contains(ToastPhase::Speaking)) << "the toast was shown";
  EXPECT_TRUE(phases.contains(ToastPhase::Idle)) << "and put away";
}

}  // namespace
}  // namespace qarto::shell::testing
