/*
 * Checks how the game's teletext layer ties its own defaults to the shared teletext code, going
 * from plain values (options, manifests, new receivers and broadcasters) to page templates and
 * then to a drawn page. Readings of the real clock are compared against an earlier reading, while
 * the template tests pass in a fixed time so that whole rows can be compared. The last two tests
 * depend on order: the viewer types must be registered before a node can take their specs, and the
 * asset folder and its environment variable must be in place before the drawing thread starts.
 */
#include "qarto/teletext/teletext.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qarto/core/time.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/teletext/page.hpp"
#include "qarto/teletext/register.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qartore/render/scoped_env.hpp"

namespace qarto::teletext {
namespace {

namespace viewer = qartore::teletext::viewer;
using qartore::attributes::AttributeValue;

// 14:05:09 on Sunday, 6 December 2026, UTC.
constexpr std::uint64_t kSunday = 1796565909;

// Takes the whole of row 0, control bytes and padding included, so a field written one column off
// fails the comparison.
std::string header_text(const qartore::teletext::PageRecord& page) {
  return std::string(page.rows[0].begin(), page.rows[0].end());
}

TEST(GameTeletext, OptionsAndClock) {
  const auto options = game_options();
  EXPECT_EQ(options.manifest, "teletext/qarto.json");
  EXPECT_EQ(options.hotspot_font, "wideterm");
  EXPECT_EQ(options.channel_names, (std::vector<std::string>{"QARTO", "QART", "QAR"}));
  EXPECT_EQ(options.broadcast_cycle_ms, 2000U);
  EXPECT_EQ(options.home_page, 100);
  EXPECT_EQ(options.default_page, 100);
  // The clock cannot be pinned here, so one reading before and one after bracket the value the
  // options' clock returns.
  const auto before = core::unix_seconds();
  const auto now = options.clock();
  EXPECT_GE(now, before);
  EXPECT_LE(now, core::unix_seconds());
  EXPECT_GE(current_local_seconds(), before);
}

TEST(GameTeletext, ManifestsWithTheGamesDefaults) {
  const auto bare = parse_manifest(R"({"source": "teletext/qarto.tti"})").value();
  EXPECT_EQ(bare, manifest_for_source("teletext/qarto.tti"));
  EXPECT_EQ(bare.broadcast_cycle_ms, 2000U);
  EXPECT_EQ(bare.home_page, 100);
  // Blank space around the object is accepted. In the next case the object ends at column 19 and
  // the stray bracket stands at 21, so the column counts from 1 and names the first character that
  // does not belong.
  EXPECT_EQ(parse_manifest(" {\"source\": \"a.tti\", \"home_page\": 800} \n").value().home_page, 800);
  EXPECT_EQ(parse_manifest(R"({"source": "a.tti"} [])").error().message(), "trailing characters at line 1 column 21");
  // Fields that came from defaults are written out like given ones, so a written manifest keeps
  // its values even if the defaults change later.
  const auto written = write_manifest(bare);
  EXPECT_EQ(written, "{\n  \"source\": \"teletext/qarto.tti\",\n  \"home_page\": 100,\n  \"broadcast_cycle_ms\": 2000\n}");
  EXPECT_EQ(parse_manifest(written).value(), bare);
}

TEST(GameTeletext, ReceiversAndBroadcastersRunOnTheWallClock) {
  const auto before = core::unix_seconds();
  const auto chip = new_receiver_chip(0x800);
  EXPECT_EQ(chip.rng, 0x9E3779B97F4A7415ULL);
  EXPECT_EQ(chip.page, 0x800);
  EXPECT_EQ(chip.subpage, 0);
  EXPECT_EQ(chip.requested, std::nullopt);
  EXPECT_EQ(chip.header, std::nullopt);
  EXPECT_FALSE(chip.hold);
  EXPECT_FALSE(chip.reveal);
  EXPECT_GE(chip.header_time, before);
  // The broadcaster holds a callable clock and not a stored time, so it is called here to compare
  // it with the earlier reading.
  const auto broadcaster = new_broadcaster();
  EXPECT_EQ(broadcaster.total, 0.0);
  EXPECT_GE(broadcaster.clock(), before);
}

TEST(GameTeletext, StandardHeaderPreparedForTheSixthOfDecember) {
  qartore::teletext::PageRecord page;
  page.code = 0x801;
  set_standard_header(page);
  EXPECT_EQ(header_text(page), "        \x05QARTO\x07 _PN _DATE____  \x03_TIME___");
  const auto prepared = prepare_template_page(page, {}, kSunday);
  // Each placeholder is as wide as its value (3, 9 and 8 characters), so nothing after it shifts.
  // The literal is split after \x03 because a hex escape takes every hex digit that follows and
  // would swallow the 14 of the time.
  EXPECT_EQ(header_text(prepared.page), "        \x05QARTO\x07 801 Sun06 Dec  \x03" "14:05:09");

  page.rows[3] = qartore::teletext::PageRow{};
  std::fill(page.rows[3].begin(), page.rows[3].end(), ' ');
  // The width of a channel placeholder picks the name: five characters give QARTO, four QART and
  // three QAR, so the 14 columns stay 14.
  const std::string fields = "_CH__ _CH_ _CH";
  std::copy(fields.begin(), fields.end(), page.rows[3].begin());
  const auto channels = prepare_template_page(page, {}, kSunday);
  EXPECT_EQ(std::string(channels.page.rows[3].begin(), channels.page.rows[3].begin() + 14), "QARTO QART QAR");
}

TEST(GameTeletext, RegistersTheViewerWithTheGamesDefaults) {
  auto registry = qartore::scene::TypeRegistry::with_core_types_and_page_attributes({}).value();
  ASSERT_TRUE(register_teletext_types(registry));
  const auto* type = registry.node_type(viewer::teletext_type());
  ASSERT_NE(type, nullptr);
  // Specs are read by position, so putting another attribute before the source or the font moves
  // these indices.
  EXPECT_EQ(type->specs[0].default_value, AttributeValue::string("teletext/qarto.json"));
  EXPECT_EQ(registry.node_type(viewer::teletext_region_type())->specs[2].default_value,
            AttributeValue::string("wideterm"));
}

// The game's drawing takes the thread's render resources: a fresh thread
// with an asset folder holding a small service draws its page.
TEST(GameTeletext, RenderTeletextUsesTheThreadsResources) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const auto folder = std::filesystem::temp_directory_path() / ("qarto_teletext_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "teletext");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // drawing reads it.
  std::ofstream(folder / "teletext" / "own.tti") << "PN,10000\nOL,1,Hello\n";
  const qartore::testing_env::ScopedEnv env("QARTO_ASSETS_DIR", folder.c_str());

  auto registry = qartore::scene::TypeRegistry::with_core_types_and_page_attributes({}).value();
  ASSERT_TRUE(register_teletext_types(registry));
  qartore::scene::Scene scene;
  const auto id = scene
                      .add_typed_node(scene.root(), viewer::teletext_type(), {}, {{0, 0, 0}, {80, 25, 1}},
                                      registry.node_type(viewer::teletext_type())->specs)
                      .value();
  ASSERT_TRUE(scene.node_mut(id)->set_attribute(viewer::attr_teletext_source(),
                                                AttributeValue::string("teletext/own.tti")));
  // Both flags start as the opposite of what is expected, so a thread that never reached the
  // drawing would fail the test.
  bool drawn = false;
  bool missing_drawn = true;
  std::thread([&] {
    drawn = render_teletext(*scene.node(id), {}).has_value();
    (void)scene.node_mut(id)->set_attribute(viewer::attr_teletext_page(), AttributeValue(200));
    // The service holds page 100 alone, so asking for page 200 must give no drawing, not the
    // previous page.
    missing_drawn = render_teletext(*scene.node(id), {}).has_value();
  }).join();
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(drawn);
  EXPECT_FALSE(missing_drawn);
}

}  // namespace
}  // namespace qarto::teletext
