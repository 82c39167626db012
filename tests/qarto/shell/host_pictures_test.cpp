// The demo games' first pictures over the built-in scene: drawn while they
// warm in the background, and shown on the modes page as a shell that drew
// nothing ahead shows them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>

#include "qartore/render/buffer.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qarto/shell/built_in_shell.hpp"

namespace qarto::shell::testing {
namespace {

constexpr const char* demos[] = {"host.demo.adventure", "host.wso", "host.chonk", "host.nokia"};

// The title's first second, its demos warmed meanwhile, then Activate: the modes page.
void warm_then_activate(BuiltInShell& shell) {
  Director& d = *shell.director;
  shell.run(30);
  ASSERT_TRUE(d.prewarm_queue.empty());
  auto context = shell.lent.context();
  ASSERT_TRUE(d.handle_input(context, shell_input::Activate{}).has_value());
  ASSERT_EQ(d.page_name(d.top_page()), "shell.modes");
}

// The frame that first shows the warmed demos draws only the focused one,
// which runs, and that from its renderer's caches; the others show the
// pictures drawn ahead. Each picture is the one a fresh renderer draws.
TEST(ShellHostPictures, TheModesPageFirstShowsItsDemosFromWhatWasDrawnAhead) {
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  Director& d = *shell.director;
  shell.run(30);
  ASSERT_TRUE(d.prewarm_queue.empty());
  for (const char* demo : demos) {
    const HostEntry& entry = d.hosts.at(*d.scene.find_by_name(demo));
    EXPECT_EQ(entry.renderer.frame(), 1u) << demo << " drawn once, ahead";
    EXPECT_TRUE(entry.picture.key().has_value()) << demo;
  }
  auto context = shell.lent.context();
  ASSERT_TRUE(d.handle_input(context, shell_input::Activate{}).has_value());
  ASSERT_EQ(d.page_name(d.top_page()), "shell.modes");
  shell.run(1);
  ASSERT_TRUE(shell.render(240, 70).has_value());

  const auto focused = d.select_hosts();
  ASSERT_EQ(focused.size(), 1u);
  for (const char* demo : demos) {
    SCOPED_TRACE(demo);
    const NodeId id = *d.scene.find_by_name(demo);
    HostEntry& entry = d.hosts.at(id);
    const bool runs = id == focused.front();
    EXPECT_EQ(entry.renderer.frame(), runs ? 2u : 1u);
    if (runs) {
      EXPECT_GT(entry.renderer.counts().render_cache_hits, 0u) << "its unchanged nodes come from the caches";
    }
    ASSERT_TRUE(entry.picture.key().has_value());
    const host::HostPictureKey key = *entry.picture.key();
    const qartore::renderer::SharedBuffer kept = entry.picture.get(key, [] { return qartore::renderer::SharedBuffer{}; });
    ASSERT_NE(kept, nullptr);
    qartore::renderer::Renderer fresh;
    const auto drawn = entry.mode->render(fresh, registry(), key.times);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message();
    EXPECT_EQ(*kept, **drawn) << fmt::format("{}", fmt::join(qartore::render::frame_rows(*kept), "\n"));
    if (runs) {
      EXPECT_LT(entry.renderer.counts().render_cache_misses, fresh.counts().render_cache_misses);
    }
  }
}

// Every frame from Activate on, and across a slide to the next card, is the
// one a shell shows whose renderers keep nothing from frame to frame.
TEST(ShellHostPictures, TheModesPageIsTheSameAsAShellThatDrewNothingAhead) {
  BuiltInShell ahead;
  BuiltInShell fresh;
  ASSERT_TRUE(ahead.director && fresh.director);
  for (BuiltInShell* shell : {&ahead, &fresh}) {
    warm_then_activate(*shell);
    if (HasFatalFailure()) return;
  }
  for (int frame = 0; frame < 40; ++frame) {
    if (frame == 20) {
      for (BuiltInShell* shell : {&ahead, &fresh}) {
        auto context = shell->lent.context();
        ASSERT_TRUE(shell->director->handle_input(context, shell_input::Direction{qartore::core::Direction2::Right}).has_value());
      }
    }
    ahead.run(1);
    fresh.run(1);
    fresh.director->clear_render_caches();
    const auto shown = ahead.render(120, 40);
    const auto expected = fresh.render(120, 40);
    ASSERT_TRUE(shown.has_value() && expected.has_value());
    ASSERT_EQ(**shown, **expected) << "frame " << frame << "\n"
                                   << fmt::format("{}", fmt::join(qartore::render::frame_rows(**shown), "\n"));
  }
}

}  // namespace
}  // namespace qarto::shell::testing
