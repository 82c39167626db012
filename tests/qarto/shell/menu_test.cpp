// The menus' scene pieces over small fixture pages: node reads, unlock
// gating of rows and cards with their static and preview, the row
// highlight, the carousel page's title, and that a steady sync leaves the
// scene's content version alone.
#include <gtest/gtest.h>

#include "qarto/shell/menu.hpp"
#include "qarto/scene/page.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/viewport.hpp"
#include "tests/qarto/shell/shell_scene.hpp"

namespace shell_test {
namespace {

using namespace qarto::shell;
namespace gui = qartore::gui;
using qartore::render::Color;
using qartore::render::OptionalColor;

TEST(MenuNodes, ReadsOfUnlocksActionsAndPageActivation) {
  ShellScene s;
  const NodeId page = s.add(qartore::scene::page_node_type(), "shell.attract.full");
  const NodeId row = s.add(gui::button_type(), "row", box(0, 0, 8, 1), page);
  const NodeId plain = s.add(gui::label_type(), "plain", box(0, 0, 8, 1), page);
  s.set(row, gui::attr_gui_unlock(), AttributeValue::string("  game.ladders \t"));
  s.set(row, gui::attr_gui_action(), AttributeValue::string(" push:shell.settings "));
  s.set(row, gui::attr_gui_enabled(), AttributeValue(false));

  EXPECT_EQ(node_unlock(s.scene, row), "game.ladders");
  EXPECT_EQ(node_unlock(s.scene, plain), std::nullopt);
  EXPECT_EQ(node_unlock(s.scene, NodeId{9999}), std::nullopt);
  const NodeId blank = s.add(gui::button_type(), "blank", box(0, 0, 8, 1), page);
  s.set(blank, gui::attr_gui_unlock(), AttributeValue::string("   "));
  EXPECT_EQ(node_unlock(s.scene, blank), std::nullopt);

  EXPECT_EQ(node_action(s.scene, row), " push:shell.settings ");  // not trimmed here
  EXPECT_EQ(node_action(s.scene, plain), "");
  EXPECT_EQ(node_action(s.scene, NodeId{9999}), std::nullopt);

  EXPECT_TRUE(node_disabled(s.scene, row));
  EXPECT_FALSE(node_disabled(s.scene, plain));  // no attribute: enabled
  EXPECT_FALSE(node_disabled(s.scene, NodeId{9999}));

  EXPECT_EQ(page_activate_action(s.scene, page), std::nullopt);
  s.set(page, qarto::scene::attr_page_activate(), AttributeValue::string(" \t "));
  EXPECT_EQ(page_activate_action(s.scene, page), std::nullopt);
  s.set(page, qarto::scene::attr_page_activate(), AttributeValue::string(" push:shell.modes "));
  EXPECT_EQ(page_activate_action(s.scene, page), "push:shell.modes");

  set_node_text_by_name(s.scene, "plain", "hello");
  set_node_text_by_name(s.scene, "nobody", "hello");
  EXPECT_EQ(s.text_of("plain"), "hello");
}

// "shell.modes" with three cards: an always-open mode, one behind
// "game.ladders" with its static and preview, and one without an unlock
// that the scene authors as disabled.
struct ModesPage {
  ShellScene s;
  NodeId page, wso, ladders, off, stat, preview, label;
  std::vector<NodeId> rows;
  ModesPage() {
    page = s.add(qartore::scene::page_node_type(), "shell.modes");
    wso = s.add(gui::carousel_card_type(), "modes.wso", box(0, 0, 10, 6), page);
    s.set(wso, gui::attr_gui_unlock(), AttributeValue::string("mode.wso"));
    s.text(wso, "Winner Stays On");
    ladders = s.add(gui::carousel_card_type(), "modes.ladders", box(10, 0, 10, 6), page);
    s.set(ladders, gui::attr_gui_unlock(), AttributeValue::string("game.ladders"));
    s.text(ladders, "Ladders");
    stat = s.add(qartore::effect::effect_static_type(), "modes.ladders.static", box(0, 0, 10, 6), ladders);
    preview = s.add(gui::viewport_type(), "modes.ladders.viewport", box(0, 0, 10, 6), ladders);
    label = s.add(gui::label_type(), "", box(0, 5, 10, 1), ladders);
    off = s.add(gui::carousel_card_type(), "modes.off", box(20, 0, 10, 6), page);
    s.set(off, gui::attr_gui_enabled(), AttributeValue(false));
    rows = {wso, ladders, off};
  }
  bool enabled(NodeId n) const { return s.node(n).attr_bool(gui::attr_gui_enabled(), false); }
  bool static_on() const { return s.node(stat).attr_bool(qartore::effect::attr_effect_active(), false); }
};

TEST(MenuSync, UnlocksGateCardsAndTheirMedia) {
  ModesPage m;
  qarto::profile::Profile profile;
  sync_unlocks(m.s.scene, profile, m.rows);
  sync_locked_card_media(m.s.scene, m.rows);
  EXPECT_TRUE(m.enabled(m.wso));  // every "mode." id is open to every profile
  EXPECT_FALSE(m.enabled(m.ladders));
  EXPECT_FALSE(m.enabled(m.off));  // no unlock: stays as authored
  EXPECT_TRUE(m.static_on());
  EXPECT_TRUE(m.s.node(m.preview).hidden());
  EXPECT_EQ(modes_title_text(m.s.scene, m.rows, 1), "Locked");
  EXPECT_EQ(m.s.node(m.ladders).attr_string(gui::attr_gui_text(), ""), "Ladders");  // the card keeps its text
  EXPECT_EQ(modes_title_text(m.s.scene, m.rows, 0), "Winner Stays On");
  EXPECT_EQ(modes_title_text(m.s.scene, m.rows, 2), "Locked");
  EXPECT_EQ(modes_title_text(m.s.scene, m.rows, 3), std::nullopt);

  // Steady state: the same sync changes nothing.
  const std::uint64_t version = m.s.scene.content_version();
  sync_unlocks(m.s.scene, profile, m.rows);
  sync_locked_card_media(m.s.scene, m.rows);
  EXPECT_EQ(m.s.scene.content_version(), version);

  // Granted: open, the static off and the preview shown; revoked: locked again.
  ASSERT_TRUE(profile.grant("game.ladders"));
  sync_unlocks(m.s.scene, profile, m.rows);
  sync_locked_card_media(m.s.scene, m.rows);
  EXPECT_TRUE(m.enabled(m.ladders));
  EXPECT_FALSE(m.static_on());
  EXPECT_FALSE(m.s.node(m.preview).hidden());
  EXPECT_EQ(modes_title_text(m.s.scene, m.rows, 1), "Ladders");
  ASSERT_TRUE(profile.revoke("game.ladders"));
  sync_unlocks(m.s.scene, profile, m.rows);
  sync_locked_card_media(m.s.scene, m.rows);
  EXPECT_TRUE(m.static_on());
  EXPECT_TRUE(m.s.node(m.preview).hidden());

  // Far outside the carousel's window the locked card's snow holds still,
  // its preview still hidden; back near the window it runs again.
  sync_locked_card_media(m.s.scene, m.rows, {true, false, true});
  EXPECT_FALSE(m.static_on());
  EXPECT_TRUE(m.s.node(m.preview).hidden());
  sync_locked_card_media(m.s.scene, m.rows, {true, true, true});
  EXPECT_TRUE(m.static_on());
}

TEST(MenuSync, TheSelectedRowIsHighlighted) {
  ModesPage m;
  ShellScene& s = m.s;
  const NodeId list = s.add(qartore::scene::page_node_type(), "shell.paused");
  const NodeId resume = s.add(gui::button_type(), "paused.resume", box(0, 0, 8, 1), list);
  const NodeId inner = s.add(gui::label_type(), "", box(0, 0, 8, 1), resume);
  const NodeId fancy = s.add(gui::label_type(), "paused.title", box(0, 1, 8, 1), list);
  s.set(fancy, gui::attr_gui_font(), AttributeValue::string("qart5050"));
  s.set(fancy, gui::attr_gui_fg(), AttributeValue(Color{1, 2, 3}));
  const NodeId quit = s.add(gui::button_type(), "paused.quit", box(0, 2, 8, 1), list);

  const auto colours = [&](NodeId n) {
    return std::pair{s.node(n).attr_color(gui::attr_gui_fg(), Color{9, 9, 9}),
                     s.node(n).attr_optional_color(gui::attr_gui_bg())};
  };
  const std::pair highlight{selected_row_fg, OptionalColor(selected_row_bg)};
  const std::pair plain{plain_row_fg, OptionalColor()};

  const std::vector<NodeId> rows{resume, fancy, quit, NodeId{9999}};
  sync_row_styles(s.scene, rows, 0);
  EXPECT_EQ(colours(resume), highlight);
  EXPECT_EQ(colours(inner), highlight);  // a plain row's contents follow it
  EXPECT_EQ(colours(fancy).first, (Color{1, 2, 3}));  // another font keeps its colours
  EXPECT_EQ(colours(quit), plain);
  sync_row_styles(s.scene, rows, 2);
  EXPECT_EQ(colours(resume), plain);
  EXPECT_EQ(colours(inner), plain);
  EXPECT_EQ(colours(quit), highlight);
  const std::uint64_t version = s.scene.content_version();
  sync_row_styles(s.scene, rows, 2);
  EXPECT_EQ(s.scene.content_version(), version);

  // A carousel card is highlighted, its contents are not recoloured.
  const auto label_before = colours(m.label);
  sync_row_styles(s.scene, m.rows, 1);
  EXPECT_EQ(colours(m.ladders), highlight);
  EXPECT_EQ(colours(m.label), label_before);
  EXPECT_EQ(colours(m.wso), plain);
}

TEST(MenuSync, CompendiumDice) {
  qarto::profile::Profile profile;
  profile.counters.dice_collected = 12;
  EXPECT_EQ(compendium_dice_text(profile), "🎲 × 12");
}

}  // namespace
}  // namespace shell_test
