// A game in play as the terminal shows it: the game's picture, its viewport
// on the playing page and the screen above, each repainted only where it
// changed, in surfaces that take turns while the pictures before are held.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qarto/shell/built_in_shell.hpp"

namespace qarto::shell::testing {
namespace {

// Every frame of four seconds of play is the one a shell whose renderers
// keep nothing draws, and the frames a caller still holds keep what they
// showed.
TEST(ShellPlayedFrames, EveryFrameOfPlayIsWhatAFullRepaintDraws) {
  BuiltInShell kept;
  BuiltInShell fresh;
  ASSERT_TRUE(kept.director && fresh.director);
  for (BuiltInShell* shell : {&kept, &fresh}) {
    shell->play_for_two_seconds();
    if (HasFatalFailure()) return;
  }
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

}  // namespace
}  // namespace qarto::shell::testing
