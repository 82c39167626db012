// Mugshots and the character select over a small scene: the posed snake,
// the plaque sized for its caption, which characters may be chosen, and the
// select page's keys with what they save.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/persist/fixtures.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {
namespace {

using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::render::Color;
using qartore::render::OptionalColor;

AttributeId a(const char* id) { return AttributeId(id); }
AttributeValue at(int x, int y) { return AttributeValue(Vec3i{x, y, 0}); }
AttributeValue sized(int width, int height) { return AttributeValue(box(width, height)); }

// The library's portrait, as the shipped scene authors it.
SerializedNode mugshot(std::string name, bool with_right_rivet = true) {
  // The picture sits two columns and one row inside the 24 × 12 frame, which leaves 20 × 10 cells
  // for the snake. The plaque's place and size, the "scales" skin and the "player" caption are
  // starting values that the tests expect to see replaced, so they must differ from the expected
  // results.
  std::vector<SerializedNode> parts{
      node("gui.bubble", "mugshot.frame", {{a("node.bounds"), sized(24, 12)}},
           {node("scene.node", "mugshot.picture", {{a("node.local_position"), at(2, 1)}, {a("node.bounds"), sized(20, 10)}},
                 {node("snake.node", "mugshot.snake",
                       {{a("node.bounds"), sized(20, 10)}, {a("snake.skin"), text("scales")}})})}),
      node("gui.panel", "mugshot.plaque", {{a("node.local_position"), at(4, 12)}, {a("node.bounds"), sized(16, 3)}}),
      node("gui.label", "mugshot.caption", {{a("gui.text"), text("player")}}),
      node("gui.label", "mugshot.rivet.left", {{a("gui.text"), text("●")}}),
  };
  // Leaving this one out makes the incomplete plaque of the winner page, which the missing-part
  // test needs.
  if (with_right_rivet) parts.push_back(node("gui.label", "mugshot.rivet.right", {{a("gui.text"), text("●")}}));
  return node("scene.node", std::move(name), {{a("node.bounds"), sized(24, 15)}}, std::move(parts));
}

// Builds one scene with four mugshots whose parts all carry the same names. A part is therefore
// looked up below its container and not by name alone.
struct SelectRig : Rig {
  SelectRig() {
    // The attract page comes first and is the one left on the stack when the select page is
    // closed; the tests below rely on that.
    const auto built = build(root({page("shell.attract.full", {}, {mugshot("attract.mugshot")}),
                                   page("shell.select", {}, {mugshot("select.mugshot")}),
                                   page("shell.winner", {}, {mugshot("winner.mugshot", false)}),
                                   page("shell.modes", {},
                                        {node("gui.carousel_card", "modes.snake", {}, {mugshot("modes.snake.mugshot")})}),
                                   transition_node()}));
    // An ASSERT cannot stand in a constructor, as it returns from the function. A failed build is
    // recorded here and the test body still runs.
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message());
  }
  // The part of that name below the container.
  const qartore::scene::SceneNode& part(std::string_view container, std::string_view name) {
    for (const NodeId below : d().scene.descendants(id(container))) {
      const auto* found = d().scene.node(below);
      if (found->attr_string(AttributeId("node.name"), "") == name) return *found;
    }
    // A reference must be returned even on failure, so the container itself stands in and the test
    // goes on with the failure recorded.
    ADD_FAILURE() << name << " below " << container;
    return named(container);
  }
  // The container must have a snake below it, since the result is dereferenced unchecked.
  NodeId snake(std::string_view container) { return *d().descendant_by_type(id(container), simulation::snake_type()); }
  std::string shown() { return std::string(d().preview_selection(snake("shell.select")).id); }
  // The push uses no transition, and the frame after it lets the shell do its work for the page
  // before a test looks at the preview.
  void open_select() {
    d().navigate(page_change::Push{id("shell.select")}, spec::none(), 0.0f);
    frame(0.1);
  }
  // Sends one input and expects that it does not ask to quit. The ASSERT leaves this helper alone,
  // not the calling test, which carries on after an error.
  void press(const ShellInput& input) {
    auto context = lent.context();
    const auto quit = d().handle_input(context, input);
    ASSERT_TRUE(quit.has_value()) << quit.error().message();
    EXPECT_FALSE(*quit);
  }
};

TEST(Mugshot, APoseRisesOnTheLeftAndHeadsRightFromAQuarterDown) {
  SelectRig rig;
  const NodeId snake = rig.snake("attract.mugshot");
  // Poses the snake directly, with no frame run, so what follows is the work of this one call.
  rig.d().write_mugshot_character(rig.id("attract.mugshot"), snake, *game::session::cast_member("viper"));
  const auto& posed = *rig.d().scene.node(snake);
  // The path (4, 5), (4, 3), (5, 2), (7, 2) head first, doubled, its head
  // moved to column 10, row 2.
  EXPECT_EQ(simulation::snake_trail(posed),
            (std::vector<Vec2i>{{10, 2}, {8, 2}, {6, 2}, {4, 3}, {4, 4}, {4, 5}}));
  // The length has to agree with the six points of the trail above.
  EXPECT_EQ(posed.attr_int(simulation::attr_snake_length(), 0), 6);
  // The authored skin was "scales", so the character's look has replaced it and not just filled a
  // gap.
  EXPECT_EQ(posed.attr_string(simulation::attr_snake_skin(), ""), "stripes");
  EXPECT_EQ(posed.attr_int(simulation::attr_snake_variant(), 0), 1);
  EXPECT_EQ(posed.attr_string(simulation::attr_snake_scheme(), ""), "primary");
  // The caption takes the display name "Viper", not the id "viper".
  EXPECT_EQ(rig.part("attract.mugshot", "mugshot.caption").attr_string(qartore::gui::attr_gui_text(), ""), "Viper");
}

// The plaque is six columns wider than its caption, three on each side: an edge, a rivet and a
// gap. "G" gives 1 + 6 = 7 and "Stringlet" 9 + 6 = 15. The two snakes take two columns each, so 4
// + 6 = 10, which shows that columns are counted and not bytes or characters.
TEST(Mugshot, ThePlaqueFitsItsCaptionBetweenTwoRivets) {
  const struct {
    const char* caption;
    std::int32_t width;
  } cases[] = {{"G", 7}, {"3210", 10}, {"Stringlet", 15}, {"🐍🐍", 10}};
  for (const auto& c : cases) {
    // A new scene for each caption, so that no size left by the last one can make a case pass.
    SelectRig rig;
    rig.d().sync_mugshot_plaque(rig.id("attract.mugshot"), c.caption);
    // Centred under the 24 × 12 frame, on its bottom row.
    const std::int32_t x = (24 - c.width) / 2;
    // For "G", x is (24 - 7) / 2 = 8, the half column dropped. The plaque covers columns 8 to 14,
    // the rivets stand at 9 and 13, and the caption at 11. The layers rise from plaque to caption
    // to rivets, so the plaque is drawn beneath the others.
    const struct {
      const char* name;
      Vec3i at;
      std::int32_t layer;
      std::int32_t width;
    } parts[] = {
        {"mugshot.plaque", {x, 11, 0}, 1999, c.width},
        {"mugshot.caption", {x + 3, 11, 0}, 2000, c.width - 6},
        {"mugshot.rivet.left", {x + 1, 11, 0}, 2001, 1},
        {"mugshot.rivet.right", {x + c.width - 2, 11, 0}, 2001, 1},
    };
    for (const auto& p : parts) {
      const auto& node = rig.part("attract.mugshot", p.name);
      EXPECT_EQ(node.effective_position(), p.at) << c.caption << " " << p.name;
      EXPECT_EQ(node.layer(), p.layer) << c.caption << " " << p.name;
      // Each part is one row high, though the plaque was authored with three. The lower limit of
      // one column would matter for an empty caption; these captions are all wider.
      EXPECT_EQ(node.effective_bounds(), (Box3i{{0, 0, 0}, {std::max(p.width, 1), 1, 1}})) << c.caption << " " << p.name;
      EXPECT_EQ(node.attr_optional_color(qartore::gui::attr_gui_bg()), OptionalColor(Color{255, 200, 40}))
          << c.caption << " " << p.name;
    }
    const auto& caption = rig.part("attract.mugshot", "mugshot.caption");
    EXPECT_EQ(caption.attr_string(qartore::gui::attr_gui_text(), ""), c.caption);
    EXPECT_EQ(caption.attr_optional_color(qartore::gui::attr_gui_fg()), OptionalColor(Color{0, 0, 0}));
    EXPECT_EQ(rig.part("attract.mugshot", "mugshot.rivet.right").attr_optional_color(qartore::gui::attr_gui_fg()),
              OptionalColor(Color{180, 130, 20}));
  }
}

TEST(Mugshot, APlaqueWithAPartMissingIsLeftAlone) {
  SelectRig rig;
  // The version counts changes to the scene, so comparing it shows that none of the parts was
  // touched, including those that are present.
  const std::uint64_t before = rig.d().scene.content_version();
  rig.d().sync_mugshot_plaque(rig.id("winner.mugshot"), "Grassy");
  EXPECT_EQ(rig.d().scene.content_version(), before);
  EXPECT_EQ(rig.part("winner.mugshot", "mugshot.caption").attr_string(qartore::gui::attr_gui_text(), ""), "player");
}

TEST(Mugshot, TheSnakesLookNamesItsCharacter) {
  // A look is a skin together with a variant. "blocks" names three characters by variant, with 0
  // and -3 both giving tube, while "flat" is mamba at 6 but not at 5. Looks that match no
  // character fall back to grassy, which also has a look of its own, "blocks" 2.
  const struct {
    const char* skin;
    std::int32_t variant;
    const char* id;
  } cases[] = {
      {"flat", 6, "mamba"},      {"blocks", 0, "tube"},        {"blocks", -3, "tube"},    {"blocks", 2, "grassy"},
      {"blocks", 3, "wriggler"}, {"skinny", 7, "stringlet"},   {"scales", 5, "maggot"},   {"stripes", 1, "viper"},
      {"classic", 0, "classic"}, {"triangle", 4, "rattler"},   {"flat", 5, "grassy"},     {"classic", 1, "grassy"},
      {"", 0, "grassy"},         {"solid", 5, "grassy"},
  };
  for (const auto& c : cases) EXPECT_EQ(member_shown_by(c.skin, c.variant).id, c.id) << c.skin << " " << c.variant;
}

TEST(Mugshot, OnlyUnlockedCharactersMayBeChosen) {
  profile::Profile profile;
  // Reads the profile by reference, so each call sees the grants made since the last.
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& member : available_characters(profile)) out.emplace_back(member.id);
    return out;
  };
  // Grassy needs no grant, so there is a character to choose even in a new profile.
  EXPECT_EQ(ids(), (std::vector<std::string>{"grassy"}));
  // Maggot is granted before mamba, yet mamba is listed first: the order is that of the character
  // table, not of the grants.
  profile.grant("snake.maggot");
  profile.grant("snake.mamba");
  EXPECT_EQ(ids(), (std::vector<std::string>{"mamba", "grassy", "maggot"}));

  // A saved choice is used only while it is unlocked. The same profile serves all three cases,
  // with mamba, grassy and maggot available.
  settings::Settings settings;
  settings.player.character = "maggot";
  EXPECT_EQ(player_preview_choice(settings, profile).id, "maggot");
  settings.player.character = "viper";
  EXPECT_EQ(player_preview_choice(settings, profile).id, "grassy") << "locked";
  settings.player.character = "nobody";
  EXPECT_EQ(player_preview_choice(settings, profile).id, "grassy") << "unknown";
}

// The modes page's snake card shows the saved character, when it may be used.
TEST(Mugshot, TheModesCardShowsTheSavedCharacter) {
  const struct {
    const char* character;
    const char* unlock;
    const char* shown;
  } cases[] = {{"maggot", "snake.maggot", "Maggot"}, {"mamba", "", "Grassy"}, {"grassy", "", "Grassy"}};
  for (const auto& c : cases) {
    SelectRig rig;
    rig.lent.settings.player.character = c.character;
    // The mamba case grants nothing, so its saved choice is locked and the card must show Grassy.
    if (*c.unlock != '\0') rig.lent.profile.grant(c.unlock);
    rig.d().navigate(page_change::Push{rig.id("shell.modes")}, spec::none(), 0.0f);
    rig.frame(0.1);
    EXPECT_EQ(rig.part("modes.snake", "mugshot.caption").attr_string(qartore::gui::attr_gui_text(), ""), c.shown)
        << c.character;
    // The first frame has posed the card. Writing the same pose again on the next frame would
    // raise the version.
    const std::uint64_t version = rig.d().scene.content_version();
    rig.frame(0.2);
    EXPECT_EQ(rig.d().scene.content_version(), version) << c.character << ": a posed card stays still";
  }
}

using CharacterSelect = qarto::testing::ProcessRoots;

std::string saved_settings() {
  // A missing file reads as an empty string, so the search for the saved name then fails instead
  // of the read.
  std::ifstream in(CharacterSelect::config() / "settings.json");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(CharacterSelect, LeftAndRightCycleTheChoosableAndBackSavesTheShownOne) {
  SelectRig rig;
  // With grassy these make three characters to choose from, enough to tell a step from a wrap in
  // both directions.
  rig.lent.profile.grant("snake.mamba");
  rig.lent.profile.grant("snake.viper");
  rig.lent.settings.player.character = "viper";
  rig.open_select();
  EXPECT_EQ(rig.shown(), "viper") << "seeded from the settings";
  EXPECT_EQ(rig.part("shell.select", "mugshot.caption").attr_string(qartore::gui::attr_gui_text(), ""), "Viper");

  // The choosable, in table order: mamba, viper, grassy.
  rig.press(shell_input::Direction{Direction2::Right});
  EXPECT_EQ(rig.shown(), "grassy");
  rig.press(shell_input::Direction{Direction2::Right});
  EXPECT_EQ(rig.shown(), "mamba") << "wraps to the first";
  rig.press(shell_input::Direction{Direction2::Left});
  EXPECT_EQ(rig.shown(), "grassy") << "wraps to the last";
  // Neither Up nor typed text moves the choice or leaves the page.
  rig.press(shell_input::Direction{Direction2::Up});
  rig.press(shell_input::Text{"x"});
  EXPECT_EQ(rig.shown(), "grassy");
  EXPECT_EQ(rig.lent.settings.player.character, "viper") << "nothing saved before leaving";
  // The settings still say viper here, so seeding the page again would show viper.
  rig.frame(0.2);
  EXPECT_EQ(rig.shown(), "grassy") << "a seeded page keeps the preview";

  rig.press(shell_input::Back{});
  EXPECT_EQ(rig.lent.settings.player.character, "grassy");
  // The quotes match the name as a whole JSON string. The settings in memory were checked above;
  // this checks that they also reached the disk.
  EXPECT_NE(saved_settings().find("\"grassy\""), std::string::npos) << saved_settings();
  EXPECT_EQ(rig.stack_names(), (std::vector<std::string>{"shell.attract.full"}));

  // Previewing without saving is forgotten: the page opens on the saved one.
  rig.open_select();
  // One step back from grassy in table order is viper, a preview that differs from the saved
  // choice.
  rig.press(shell_input::Direction{Direction2::Left});
  EXPECT_EQ(rig.shown(), "viper");
  // Pops the page directly and not through the Back key, which would have saved viper.
  rig.d().navigate(page_change::Pop{}, spec::none(), 0.3f);
  rig.open_select();
  EXPECT_EQ(rig.shown(), "grassy");
}

TEST_F(CharacterSelect, WithOnlyGrassyTheKeysStayAndALockedChoiceSavesGrassy) {
  SelectRig rig;
  // Set straight into the settings without the grant, as a choice that may not be used.
  rig.lent.settings.player.character = "mamba";
  rig.open_select();
  EXPECT_EQ(rig.shown(), "grassy") << "mamba is not unlocked";
  // With a single character, a step either way wraps round to the same one.
  rig.press(shell_input::Direction{Direction2::Left});
  rig.press(shell_input::Direction{Direction2::Right});
  EXPECT_EQ(rig.shown(), "grassy");
  // Activate saves and leaves just as Back does. What it writes is the character shown, so the
  // locked mamba is replaced in the settings.
  rig.press(shell_input::Activate{});
  EXPECT_EQ(rig.lent.settings.player.character, "grassy");
  EXPECT_EQ(rig.top(), "shell.attract.full");
}

}  // namespace
}  // namespace qarto::shell::testing
