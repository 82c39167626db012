// The settings page of the built-in shell scene, driven as a player does:
// opened from the modes carousel, pages typed on the teletext set, widgets
// changed with Left and Right (applied, saved and heard at once), the name
// typed, the scores reset, and the debug pages' toggles.
#include <gtest/gtest.h>

#include "qarto/assets/stores.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/shell/settings_page.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/text_input.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qarto/persist/fixtures.hpp"
#include "tests/qarto/shell/input_rig.hpp"

namespace qarto::shell::testing {
namespace {

namespace si = shell_input;
namespace ids = qartore::teletext::viewer;
using qartore::core::Direction2;
using qartore::render::OutputColorMode;

// Each test drives one Director, built from the built-in shell asset, through input() and frame(),
// then reads the outcome from lent (settings, scores, profile, audio), from the scene's nodes or
// from a fresh Settings::load(). A test calls open_settings first, then go_to for a page number,
// then select for a row, because select finds rows only on the page being shown. Time moves only
// in frame(), so a change that needs the Director to advance is awaited by running frames. The
// lent context is rebuilt for each call from lent and capability, so a test may change either
// between calls.
class BuiltInSettings : public qarto::testing::ProcessRoots {
 protected:
  // Declared before lent, which points at it, and before the Director, so it is destroyed after
  // both.
  qartore::assets::OverlayAssetStore store = qarto::assets::default_asset_store();
  Lent lent;
  // Empty until SetUp, since building the Director can fail and that failure has to be asserted.
  std::optional<Director> director;
  double clock = 0.0;

  void SetUp() override {
    // This override hides the base class's SetUp, which would not run without the call.
    ProcessRoots::SetUp();
    game_resources::install();
    // Replaces the empty store that Lent starts with, and must be done before the first context is
    // made.
    lent.assets = &store;
    auto made = Director::from_shell_asset(registry(), store);
    // A fatal failure in SetUp keeps the test body from running, so tests may use d() without
    // checking the optional.
    ASSERT_TRUE(made) << made.error().message();
    director.emplace(std::move(*made));
  }

  // What the display can show, lent with every call.
  OutputColorMode capability = OutputColorMode::Truecolor;

  ShellContext context() {
    ShellContext lent_context = lent.context();
    lent_context.colour_capability = capability;
    return lent_context;
  }
  Director& d() { return *director; }
  // A missing name fails the test but does not stop it; the caller gets a default NodeId.
  NodeId id(std::string_view name) const {
    const auto found = director->scene.find_by_name(name);
    EXPECT_TRUE(found) << name;
    return found.value_or(NodeId{});
  }
  // Returns the Director's own answer. An error is recorded as a test failure and comes back as
  // false. The clock does not move here.
  bool input(const ShellInput& value) {
    auto lent_context = context();
    auto result = d().handle_input(lent_context, value);
    EXPECT_TRUE(result) << (result ? "" : result.error().message());
    return result.value_or(false);
  }
  // Moves the clock on before the context is made, so the lent times already include this frame's
  // dt. The same dt goes to advance, which keeps the two in step.
  AdvanceResult frame(float dt = 1.0f / 30.0f) {
    clock += dt;
    lent.at(clock);
    auto lent_context = context();
    auto result = d().advance(lent_context, dt);
    EXPECT_TRUE(result) << (result ? "" : result.error().message());
    return result.value_or(AdvanceResult{});
  }
  NodeId viewer() { return id("settings.teletext"); }
  // Gives -1 when the viewer has no page attribute, which matches no page a test waits for.
  std::int32_t shown_page() {
    return d().scene.node(viewer())->attr_int(ids::attr_teletext_page(), -1);
  }
  // Opens the settings from the modes carousel's card.
  void open_settings() {
    d().navigate(page_change::Push{id("shell.modes")}, spec::none(), 0.0f);
    const auto cards = d().page_rows(d().top_page());
    const auto card = std::ranges::find(cards, id("modes.settings"));
    // A fatal check inside a helper leaves the helper only; the calling test still goes on.
    ASSERT_NE(card, cards.end());
    // The selection is an index into the page's rows, so the card's position is worked out from
    // its node id.
    d().selected_row = static_cast<std::uint64_t>(card - cards.begin());
    input(si::Activate{});
    ASSERT_EQ(d().page_name(d().top_page()), "shell.settings");
    frame();
  }
  // Types the page number and lets the carousel bring it.
  void go_to(std::int32_t page) {
    EXPECT_FALSE(input(si::Text{std::to_string(page)}));
    // Waits at most 300 frames of 1/30 s, ten seconds on the test's clock, and stops as soon as
    // the number is reached.
    for (int i = 0; i < 300 && shown_page() != page; ++i) frame();
    ASSERT_EQ(shown_page(), page);
    // One more frame runs after the number has changed, before the caller looks at the rows.
    frame();
  }
  // Keeps the order and number of the rows; one without a name is listed as "?".
  std::vector<std::string> row_names() {
    std::vector<std::string> names;
    for (const NodeId row : d().page_rows(d().top_page())) names.push_back(d().node_name(row).value_or("?"));
    return names;
  }
  // Sets the selection directly, without any input, so it works the same wherever the selection
  // stood before.
  void select(std::string_view row) {
    const auto rows = d().page_rows(d().top_page());
    const auto found = std::ranges::find(rows, id(row));
    ASSERT_NE(found, rows.end()) << row;
    d().selected_row = static_cast<std::uint64_t>(found - rows.begin());
  }
  // An absent text attribute reads as "", the same as an empty text.
  std::string text_of(std::string_view name) {
    return d().scene.node(id(name))->attr_string(qartore::gui::attr_gui_text(), "");
  }
};

TEST_F(BuiltInSettings, TheCardOpensTheIndexAndPageNumbersLeadOn) {
  open_settings();
  EXPECT_EQ(shown_page(), 800);
  // The index's rows are its page numbers.
  const auto rows = d().page_rows(d().top_page());
  EXPECT_GE(rows.size(), 5u);
  EXPECT_EQ(d().node_action(rows[0]), std::optional<std::string>("teletext.page:801"));
  // Rows count from 0. Row 0 leads to 801, so row 1 is the one expected to lead to 802.
  d().selected_row = 1;
  input(si::Activate{});
  for (int i = 0; i < 300 && shown_page() != 802; ++i) frame();
  EXPECT_EQ(shown_page(), 802);
  EXPECT_EQ(row_names(), (std::vector<std::string>{"settings.master", "settings.music", "settings.sfx"}));

  // Back goes home first, then leaves the page.
  input(si::Back{});
  // The index has to be back on screen before the second Back, which is the one that leaves the
  // page.
  for (int i = 0; i < 300 && shown_page() != 800; ++i) frame();
  EXPECT_EQ(shown_page(), 800);
  // The modes page is on top again because open_settings pushed the settings from there.
  input(si::Back{});
  EXPECT_EQ(d().page_name(d().top_page()), "shell.modes");
}

TEST_F(BuiltInSettings, VolumesAreSavedAndHeardAtOnce) {
  open_settings();
  go_to(802);
  EXPECT_EQ(d().selected_row, 0u);
  // One Left gives 0.95 here and two give 0.9 for the music below, which fits a start of 1.0 and
  // steps of 0.05.
  input(si::Direction{Direction2::Left});
  EXPECT_FLOAT_EQ(lent.settings.audio.master_volume, 0.95f);
  input(si::Direction{Direction2::Down});
  input(si::Direction{Direction2::Left});
  input(si::Direction{Direction2::Left});
  // Two float steps need not land exactly on the literal 0.9, hence the tolerance.
  EXPECT_NEAR(lent.settings.audio.music_volume, 0.9f, 1e-5f);
  EXPECT_NEAR(lent.audio->settings().music_volume, 0.9f, 1e-5f);
  // Loads afresh from storage, so these checks cover what was written and not the copy in memory.
  const auto saved = qarto::settings::Settings::load();
  EXPECT_FLOAT_EQ(saved.audio.master_volume, 0.95f);
  EXPECT_NEAR(saved.audio.music_volume, 0.9f, 1e-5f);
  // The sliders show the settings.
  frame();
  // The row is not the widget itself; focus_event_target gives the node inside it that holds the
  // value.
  const NodeId slider = *d().focus_event_target(id("settings.music"));
  EXPECT_NEAR(d().scene.node(slider)->attr_float(qartore::gui::attr_gui_value(), -1.0f), 0.9f, 1e-5f);
}

TEST_F(BuiltInSettings, FrameRateAndPaletteChangeTheVideo) {
  open_settings();
  go_to(804);
  EXPECT_EQ(row_names(), (std::vector<std::string>{"settings.fps", "settings.palette", "settings.glyphs"}));
  input(si::Direction{Direction2::Left});
  EXPECT_EQ(lent.settings.video.target_fps, 55u);
  // The flag is raised for one frame after a change and is down again in the next. A new frame
  // rate raises it just as a new palette does.
  EXPECT_TRUE(frame().colour_changed);
  EXPECT_FALSE(frame().colour_changed);
  EXPECT_EQ(text_of("settings.fps.value"), "55");

  input(si::Direction{Direction2::Down});
  // On a truecolour display the choices run auto, true, 256, 16, so one Right from auto selects
  // "true".
  input(si::Direction{Direction2::Right});
  EXPECT_EQ(palette_value(lent.settings.video.output_color_mode), "true");
  EXPECT_TRUE(frame().colour_changed);
  EXPECT_EQ(palette_value(qarto::settings::Settings::load().video.output_color_mode), "true");

  // A display of 16 colours offers only what it shows.
  capability = OutputColorMode::Ansi16;
  // The choices are rewritten while advancing, so a new capability shows only after a frame.
  frame();
  const NodeId select = *d().focus_event_target(id("settings.palette"));
  // The stored preference is still "true" here, yet the list leaves it out because the display
  // cannot show it.
  EXPECT_EQ(qartore::attributes::string_list_or_empty(
                d().scene.node(select)->stored_attribute(qartore::gui::attr_gui_items())),
            (std::vector<std::string>{"auto (16)", "16"}));

  // The mosaic row says what auto found, and a choice is kept and saved.
  input(si::Direction{Direction2::Down});
  const NodeId glyphs = *d().focus_event_target(id("settings.glyphs"));
  // Reads the node on each call, so the same lambda serves before and after every change.
  const auto glyph_value = [&] { return d().scene.node(glyphs)->attr_string(qartore::gui::attr_gui_value(), "?"); };
  EXPECT_EQ(glyph_value(), "auto (blocks)");
  input(si::Direction{Direction2::Right});
  // Two Rights lead from auto past one other choice to sextants; the two Lefts further down undo
  // them.
  input(si::Direction{Direction2::Right});
  EXPECT_EQ(lent.settings.video.glyph_families, qartore::render::GlyphFamilies::Sextants);
  EXPECT_TRUE(frame().colour_changed);
  EXPECT_EQ(glyph_value(), "sextants");
  EXPECT_EQ(qarto::settings::Settings::load().video.glyph_families, qartore::render::GlyphFamilies::Sextants);
  input(si::Direction{Direction2::Left});
  input(si::Direction{Direction2::Left});
  // Auto is stored as no value at all, not as a family of its own.
  EXPECT_EQ(lent.settings.video.glyph_families, std::nullopt);
  frame();
  EXPECT_EQ(glyph_value(), "auto (blocks)");
}

TEST_F(BuiltInSettings, TheNameIsTypedCommittedOrLeftAsItWas) {
  // Set before the page opens, so the field is first filled with this name.
  lent.settings.player.name = "Old";
  open_settings();
  go_to(801);
  select("settings.player_name");
  const NodeId field = id("settings.player_name.input");
  const auto field_text = [&] { return d().scene.node(field)->attr_string(qartore::gui::attr_gui_text(), "?"); };
  EXPECT_EQ(field_text(), "Old");

  // Back keeps the old name.
  input(si::Activate{});
  ASSERT_TRUE(d().name_edit);
  input(si::Text{"er"});
  // The entry starts with the caret behind the old name, so "Old" and "er" make "Older".
  EXPECT_EQ(field_text(), "Older");
  input(si::Back{});
  EXPECT_FALSE(d().name_edit);
  EXPECT_EQ(lent.settings.player.name, std::optional<std::string>("Old"));
  EXPECT_EQ(field_text(), "Old");
  // Back ended only the entry; the settings page itself stays open.
  EXPECT_EQ(d().page_name(d().top_page()), "shell.settings");

  // Digits go into the name, not to the teletext set; 16 characters at most.
  input(si::Activate{});
  input(si::Backspace{});
  // The Backspace left "Ol". Of these 20 digits 14 still fit, 2 + 14 = 16, and the rest are
  // dropped.
  input(si::Text{"12345678901234567890"});
  input(si::Direction{Direction2::Left});
  // The field is full, so the x is refused wherever the caret stands.
  input(si::Text{"x"});
  EXPECT_EQ(d().name_edit->text, "Ol12345678901234");
  input(si::Activate{});
  EXPECT_EQ(lent.settings.player.name, std::optional<std::string>("Ol12345678901234"));
  EXPECT_EQ(qarto::settings::Settings::load().player.name, std::optional<std::string>("Ol12345678901234"));
  // Had the digits reached the teletext set as well, the page could have changed.
  EXPECT_EQ(shown_page(), 801);

  // A blank name clears it; the field then offers the effective name.
  input(si::Activate{});
  // The committed name has 16 characters, so 16 Backspaces empty it before the spaces are typed.
  for (int i = 0; i < 16; ++i) input(si::Backspace{});
  input(si::Text{"   "});
  input(si::Activate{});
  EXPECT_EQ(lent.settings.player.name, std::nullopt);
  EXPECT_EQ(field_text(), "");
  EXPECT_EQ(d().scene.node(field)->attr_string(qartore::gui::attr_gui_placeholder(), ""),
            lent.settings.player.effective_name());
}

TEST_F(BuiltInSettings, TheInputMethodSeesTheNameFieldAndEditsIt) {
  open_settings();
  go_to(801);
  auto request = d().input_method();
  // The field is reported even while nobody is typing; only the session is missing until the entry
  // starts.
  ASSERT_EQ(request.fields.size(), 1u);
  EXPECT_FALSE(request.session);
  const auto projected = d().scene.projected_bounds(id("settings.player_name.input"));
  ASSERT_TRUE(projected);
  // The reported rectangle is the field's projected bounds without their depth.
  EXPECT_EQ(request.fields[0], (qartore::core::Rect2i{{projected->origin.x, projected->origin.y},
                                                      {projected->size.width, projected->size.height}}));

  select("settings.player_name");
  input(si::Activate{});
  // The request is a snapshot, so it is asked for again once the entry has started.
  request = d().input_method();
  ASSERT_TRUE(request.session);
  EXPECT_EQ(request.session->id, d().name_edit_session);
  EXPECT_EQ(request.session->field, request.fields[0]);

  namespace method = qartore::input::method;
  auto lent_context = context();
  // Another session's events are dropped.
  d().handle_input_method(lent_context, {method::SessionId{d().name_edit_session.value + 1},
                                    {method::InputMethodAction::Edit{qartore::text_edit::TextState::make("Z", 1)}}});
  // No name is set in this test, so the entry began empty, and the "Z" sent under the next session
  // id left no trace.
  EXPECT_EQ(d().name_edit->text, "");
  // A composition may run past 16 characters until it ends.
  auto composing = qartore::text_edit::TextState::make(std::string(20, 'k'), 20);
  // Marks the last four of the 20 characters, 16 up to 20, as still being composed.
  composing.composition = qartore::text_edit::TextRange{16, 20};
  d().handle_input_method(lent_context, {d().name_edit_session, {method::InputMethodAction::Edit{composing}}});
  EXPECT_EQ(qartore::text_edit::character_count(d().name_edit->text), 20u);
  // Submitting ends the composition, and the limit applies then: 20 characters go in and the first
  // 16 are stored.
  d().handle_input_method(lent_context, {d().name_edit_session, {method::InputMethodAction::Submit{}}});
  EXPECT_FALSE(d().name_edit);
  EXPECT_EQ(lent.settings.player.name, std::optional<std::string>(std::string(16, 'k')));
}

TEST_F(BuiltInSettings, AClickInTheFieldMovesTheCaretWithoutRestarting) {
  lent.settings.player.name = "Abcdef";
  open_settings();
  go_to(801);
  // A frame is rendered at 120 by 40 before the field's bounds are read and the pointer is aimed
  // at them.
  const auto rendered = d().render_frame(registry(), lent.high_scores, 120, 40, lent.times);
  ASSERT_TRUE(rendered) << rendered.error().message();
  const auto field = d().scene.projected_bounds(id("settings.player_name.input"));
  ASSERT_TRUE(field);
  // A click is a press and a release at the same spot, on the field's first line.
  const auto click = [&](std::int32_t x) {
    input(pointer_at(x, field->origin.y, qartore::input::PointerKind::Down));
    input(pointer_at(x, field->origin.y, qartore::input::PointerKind::Up));
  };
  click(field->origin.x);  // the first click starts the entry
  ASSERT_TRUE(d().name_edit);
  input(si::Text{"Z"});
  EXPECT_EQ(d().name_edit->text, "AbcdefZ");
  click(field->origin.x);  // the second one places the caret
  ASSERT_TRUE(d().name_edit);
  EXPECT_EQ(d().name_edit->caret, 0u);
  // The Z is still there. An entry started anew would have gone back to the stored "Abcdef".
  EXPECT_EQ(d().name_edit->text, "AbcdefZ");
}

TEST_F(BuiltInSettings, ResetClearsTheScoresOnlyFromItsPage) {
  // One entry is enough to tell a cleared table from an untouched one.
  lent.high_scores.entries.push_back({});
  lent.high_scores.entries.back().score = 10;
  open_settings();
  go_to(811);
  select("settings.reset_scores.confirm");
  input(si::Activate{});
  EXPECT_TRUE(lent.high_scores.entries.empty());
  // The Director marks the scores as changed through the lent flag, which is how its caller learns
  // of it.
  EXPECT_TRUE(lent.scores_dirty);
  // No input is sent here; after the reset the set goes to 801 by itself.
  for (int i = 0; i < 300 && shown_page() != 801; ++i) frame();
  EXPECT_EQ(shown_page(), 801);
}

TEST_F(BuiltInSettings, DebugPagesToggleTheProfile) {
  open_settings();
  go_to(620);
  std::vector<std::string> labels;
  for (const NodeId row : d().page_rows(d().top_page()))
    labels.push_back(text_of(*d().node_name(row) + ".label"));
  ASSERT_EQ(labels.size(), 7u);
  // The profile is fresh, so each box starts unticked.
  for (const auto& label : labels) EXPECT_TRUE(label.starts_with("[ ] ")) << label;
  EXPECT_EQ(labels[1], "[ ] Roll With It");

  select("debug.achievement.roll-with-it");
  input(si::Activate{});
  EXPECT_TRUE(lent.profile.has_earned("roll-with-it"));
  EXPECT_TRUE(lent.profile_dirty);
  // The label is already rewritten when the input returns; no frame runs in between.
  EXPECT_EQ(text_of("debug.achievement.roll-with-it.label"), "[x] Roll With It");
  ASSERT_EQ(d().toaster.queue.size(), 1u);
  EXPECT_EQ(d().toaster.queue.back(), ToastPerformance::achievement("Roll With It"));
  input(si::Activate{});  // revoking shows nothing
  EXPECT_FALSE(lent.profile.has_earned("roll-with-it"));
  // The count is still 1 from the earning, so taking the achievement back queued no toast.
  EXPECT_EQ(d().toaster.queue.size(), 1u);

  go_to(621);
  lent.profile_dirty = false;
  select("debug.unlock.mode.wso");
  EXPECT_EQ(text_of("debug.unlock.mode.wso.label"), "[ ] Winner Stays On (mode)");
  input(si::Activate{});
  EXPECT_TRUE(lent.profile.has_unlock("mode.wso"));
  EXPECT_EQ(text_of("debug.unlock.mode.wso.label"), "[x] Winner Stays On (mode)");
  input(si::Activate{});
  EXPECT_FALSE(lent.profile.has_unlock("mode.wso"));

  go_to(623);
  // Counted once page 623 is on screen, so the comparison at the end covers this page alone.
  const auto count = d().scene.nodes().size();
  EXPECT_EQ(row_names().back(), "debug.roadtest");
  // The toggles above may have left the flag up; lowered here, it can only be raised again by the
  // reset.
  lent.profile_dirty = false;
  select("debug.reset_ladders");
  input(si::Activate{});  // an untouched ladders game stays as it is
  EXPECT_FALSE(lent.profile_dirty);
  frame();
  frame();
  // Two further frames on the same page must not add or drop nodes.
  EXPECT_EQ(d().scene.nodes().size(), count);
}

}  // namespace
}  // namespace qarto::shell::testing
