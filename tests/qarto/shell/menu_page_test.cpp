// The Director's menu sync and carousel over a fixture "shell.modes": the
// highlight, the locked card and the title, Left and Right at the ends,
// the snap and easing of the strip, and a click on a card starting its game.
#include <gtest/gtest.h>

#include "qarto/shell/carousel.hpp"
#include "qarto/shell/input.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/shell/input_rig.hpp"

namespace qarto::shell::testing {
namespace {

using qartore::core::Direction2;
using qartore::input::PointerButton;
using qartore::input::PointerKind;
using qartore::render::Color;
using qartore::render::OptionalColor;
namespace si = shell_input;


qartore::core::Box3i at(int x, int y, int width, int height) { return {{x, y, 0}, {width, height, 1}}; }

// A 30-column strip at (5, 2) of three 20-column cards; the middle one is
// behind "game.ladders" with its static and preview.
SerializedNode card(std::string name, int x, std::string action, std::string label,
                    std::vector<SerializedNode::AttributePair> attrs = {}, std::vector<SerializedNode> children = {}) {
  attrs.emplace_back(attr("gui.action"), text(std::move(action)));
  attrs.emplace_back(attr("gui.text"), text(std::move(label)));
  attrs.emplace_back(attr("node.bounds"), AttributeValue(at(0, 0, 20, 6)));
  attrs.emplace_back(attr("node.local_position"), AttributeValue(qartore::core::Vec3i{x, 0, 0}));
  return node("gui.carousel_card", std::move(name), std::move(attrs), std::move(children));
}

SerializedNode modes_scene() {
  return root({
      page("shell.attract.full", {{attr("page.activate"), text("push:shell.modes")}}),
      page("shell.modes",
           {{attr("page.rows"), text("modes.wso modes.ladders modes.nokia")},
            {attr("page.carousel"), name_value(" modes.strip ")}},
           {node("gui.scroll_pane", "modes.strip",
                 {{attr("node.bounds"), AttributeValue(at(0, 0, 30, 6))},
                  {attr("node.local_position"), AttributeValue(qartore::core::Vec3i{5, 2, 0})},
                  {attr("layout.content_cross"), AttributeValue(60)},
                  {attr("layout.scrollbars_visible"), AttributeValue(false)}},
                 {card("modes.wso", 0, "mode:game/wso.json", "Winner Stays On",
                       {{attr("gui.unlock"), text("mode.wso")}},
                       {node("gui.label", "modes.wso.label", {{attr("gui.text"), text("WSO")}})}),
                  card("modes.ladders", 20, "mode:game/ladders.json", "Ladders",
                       {{attr("gui.unlock"), text("game.ladders")}},
                       {node("effect.static", "modes.ladders.static"),
                        node("gui.viewport", "modes.ladders.viewport")}),
                  card("modes.nokia", 40, "mode:game/nokia.json", "3210")}),
            node("gui.label", "modes.title")}),
      page("shell.playing", {{attr("page.hosts"), text("host.play")}}),
      page("shell.sources", {}, {game_host("host.play", "game/play.json", {.human = true})}),
      transition_node(),
  });
}

struct ModesRig : InputRig {
  ModesRig() {
    const auto built = build(modes_scene());
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message());
    push("shell.modes");
  }
  void sync() {
    auto context = lent.context();
    d().sync_menu_page(context);
  }
  std::int32_t written() const { return named("modes.strip").attr_int(attr("layout.scroll_offset_cross"), -1); }
  std::pair<Color, OptionalColor> colours(std::string_view name) const {
    return {named(name).attr_color(qartore::gui::attr_gui_fg(), Color{9, 9, 9}),
            named(name).attr_optional_color(qartore::gui::attr_gui_bg())};
  }
};


TEST(ShellMenuSync, CardsAreHighlightedAndGatedAndTheTitleFollows) {
  ModesRig rig;
  rig.sync();
  const std::pair highlight{Color{0, 0, 0}, OptionalColor(Color{0, 128, 128})};
  const std::pair plain{Color{255, 255, 255}, OptionalColor()};
  EXPECT_EQ(rig.colours("modes.wso"), highlight);
  EXPECT_NE(rig.colours("modes.wso.label"), highlight);  // the card's content is not recoloured
  EXPECT_EQ(rig.colours("modes.ladders"), plain);
  EXPECT_EQ(rig.named("modes.title").attr_string(qartore::gui::attr_gui_text(), ""), "Winner Stays On");
  EXPECT_FALSE(rig.named("modes.ladders").attr_bool(qartore::gui::attr_gui_enabled(), true));
  EXPECT_TRUE(rig.named("modes.ladders.viewport").hidden());

  // Steady state: nothing changes.
  const std::uint64_t version = rig.d().scene.content_version();
  rig.sync();
  EXPECT_EQ(rig.d().scene.content_version(), version);

  EXPECT_FALSE(rig.input(si::Direction{Direction2::Right}));
  EXPECT_EQ(rig.d().selected_row, 1u);
  EXPECT_EQ(rig.named("modes.title").attr_string(qartore::gui::attr_gui_text(), ""), "Locked");
  EXPECT_EQ(rig.named("modes.ladders").attr_string(qartore::gui::attr_gui_text(), ""), "Ladders");
  EXPECT_EQ(rig.colours("modes.ladders"), highlight);

  // The locked card does nothing when activated.
  EXPECT_FALSE(rig.input(si::Activate{}));
  EXPECT_EQ(rig.top(), "shell.modes");
}

// A sync with nothing changed since the last one is skipped; each thing it
// reads, changed alone, makes the next sync run.
TEST(ShellMenuSync, ASkippedSyncStillFollowsEachThingItReads) {
  ModesRig rig;
  rig.sync();
  ASSERT_FALSE(rig.named("modes.ladders").attr_bool(qartore::gui::attr_gui_enabled(), true));
  const std::pair highlight{Color{0, 0, 0}, OptionalColor(Color{0, 128, 128})};

  rig.lent.profile.grant("game.ladders");
  rig.sync();
  EXPECT_TRUE(rig.named("modes.ladders").attr_bool(qartore::gui::attr_gui_enabled(), false));
  EXPECT_FALSE(rig.named("modes.ladders.viewport").hidden());

  rig.d().selected_row = 2;
  rig.sync();
  EXPECT_EQ(rig.colours("modes.nokia"), highlight);
  EXPECT_EQ(rig.named("modes.title").attr_string(qartore::gui::attr_gui_text(), ""), "3210");

  // A change in the scene alone: the highlight written over is put back.
  ASSERT_TRUE(rig.d().scene.node_mut(rig.id("modes.nokia"))->set_attribute(qartore::gui::attr_gui_bg(),
                                                                           AttributeValue(OptionalColor())));
  rig.sync();
  EXPECT_EQ(rig.colours("modes.nokia"), highlight);

  rig.lent.profile.revoke("game.ladders");
  rig.sync();
  EXPECT_FALSE(rig.named("modes.ladders").attr_bool(qartore::gui::attr_gui_enabled(), true));
  EXPECT_TRUE(rig.named("modes.ladders.viewport").hidden());
}

// The target is kept from frame to frame; the selection alone changing
// moves it.
TEST(ShellCarousel, TheTargetFollowsTheSelectionAlone) {
  ModesRig rig;
  rig.sync();
  Director& d = rig.d();
  const auto strip = rig.id("modes.strip");
  const auto rows = d.page_rows(d.top_page());
  for (const std::uint64_t row : {0u, 2u, 1u, 0u}) {
    d.selected_row = row;
    EXPECT_EQ(d.carousel_target_offset(), carousel_target_offset(d.scene, strip, rows, row)) << row;
  }
  EXPECT_NE(carousel_target_offset(d.scene, strip, rows, 0), carousel_target_offset(d.scene, strip, rows, 2));
}

TEST(ShellCarousel, KeysStopAtTheEndsAndTheStripEasesToTheCard) {
  ModesRig rig;
  rig.frame(0.1);  // the snap after navigation
  EXPECT_FALSE(rig.d().carousel_snap);
  EXPECT_EQ(rig.d().carousel_offset, 0.0f);
  EXPECT_EQ(rig.written(), 0);

  EXPECT_FALSE(rig.input(si::Direction{Direction2::Left}));
  EXPECT_EQ(rig.d().selected_row, 0u);
  EXPECT_EQ(rig.top(), "shell.modes");  // no Back at the first card
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Up}));
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Right}));
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Right}));
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Right}));
  EXPECT_EQ(rig.d().selected_row, 2u);

  // Target of the last card: 40 + 10 − 15 = 35, clamped to 60 − 30 = 30.
  EXPECT_EQ(rig.d().carousel_target_offset(), 30.0f);
  for (int i = 0; i < 60; ++i) rig.frame(0.2 + i / 60.0);
  EXPECT_EQ(rig.d().carousel_offset, 30.0f);
  EXPECT_EQ(rig.written(), 30);
}

TEST(ShellCarousel, DragsSnapToTheNearestCardAndAClickStartsTheGame) {
  ModesRig rig;
  rig.frame(0.1);
  // Press on the second card's first column (strip column 20 at x 25), drag 12 left.
  EXPECT_FALSE(rig.input(pointer_at(25, 3, PointerKind::Down)));
  ASSERT_TRUE(rig.d().carousel_drag.has_value());
  EXPECT_EQ(rig.d().carousel_drag->card, 1u);
  EXPECT_FALSE(rig.input(pointer_at(13, 3, PointerKind::Move)));
  EXPECT_EQ(rig.written(), 12);
  rig.frame(0.2);  // a drag holds the strip
  EXPECT_EQ(rig.written(), 12);
  EXPECT_FALSE(rig.input(pointer_at(40, 9, PointerKind::Down, PointerButton::Right)));  // consumed
  EXPECT_FALSE(rig.input(pointer_at(13, 3, PointerKind::Up)));
  EXPECT_FALSE(rig.d().carousel_drag.has_value());
  EXPECT_EQ(rig.d().selected_row, 1u);  // targets 0, 15, 30: 12 is nearest 15
  EXPECT_EQ(rig.top(), "shell.modes");

  // A drag to the left stops at offset 0.
  EXPECT_FALSE(rig.input(pointer_at(6, 3, PointerKind::Down)));
  EXPECT_FALSE(rig.input(pointer_at(30, 3, PointerKind::Move)));
  EXPECT_EQ(rig.d().carousel_offset, 0.0f);
  EXPECT_FALSE(rig.input(pointer_at(30, 3, PointerKind::Up)));

  // Press and release on a card: its game starts.
  rig.d().carousel_offset = 0.0f;
  EXPECT_FALSE(rig.input(pointer_at(6, 3, PointerKind::Down)));
  EXPECT_FALSE(rig.input(pointer_at(6, 3, PointerKind::Up)));
  EXPECT_EQ(rig.top(), "shell.playing");
  EXPECT_EQ(rig.named("host.play").attr_string(attr("host.session"), ""), "game/wso.json");
}

TEST(ShellCarousel, AClickOffTheCardsSteersTheFocus) {
  ModesRig rig;
  rig.frame(0.1);
  rig.d().frame_size = qartore::core::Size2i{80, 25};
  EXPECT_FALSE(rig.input(pointer_at(78, 12, PointerKind::Down)));
  EXPECT_EQ(rig.d().selected_row, 1u);
  EXPECT_FALSE(rig.d().carousel_drag.has_value());
}

}  // namespace
}  // namespace qarto::shell::testing
