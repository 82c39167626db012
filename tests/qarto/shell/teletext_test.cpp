// The shell's teletext sets over a small service of our own and a fixed
// clock: typing page numbers, the header counting through the pages on air
// while a page is searched, hold, coloured keys, going home, and what the
// viewer's attributes show.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <tuple>

#include "qarto/shell/debug_page.hpp"
#include "qarto/shell/row_actions.hpp"
#include "qarto/shell/teletext.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace qarto::shell::testing {
namespace {

namespace ids = qartore::teletext::viewer;
namespace si = shell_input;

constexpr std::uint64_t kNoon = 1800000000;

// Four pages: a home page with coloured links, two pages it leads to and a
// page with a hexadecimal code, which no number typed on a remote reaches.
const std::string kService =
    "PN,80000\n"
    "OL,1,HOME\n"
    "FL,801,802,0,0,0,100\n"
    "PN,80100\n"
    "OL,1,FIRST\n"
    "PN,80200\n"
    "OL,1,SECOND\n"
    "PN,8A000\n"
    "OL,1,HEX\n"
    "PN,80301\n"
    "SC,0001\n"
    "OL,5,See page 801\n"
    "PN,80302\n"
    "SC,0002\n"
    "OL,9,Now see 802\n";

const std::string kManifest = R"({"source": "teletext/set.tti", "home_page": 800, "broadcast_cycle_ms": 4000})";

struct TeletextSet {
  cache_test::MemoryStore store;
  Lent lent;
  qartore::scene::Scene scene;
  TeletextSessions sessions;

  TeletextSet() {
    store.add("teletext/set.tti", kService);
    store.add("teletext/set.json", kManifest);
    lent.assets = &store;
    sessions.clock = [] { return kNoon; };
  }
  NodeId viewer(std::int32_t page = 800, std::string source = "teletext/set.json") {
    const auto* registration = registry().node_type(ids::teletext_type());
    auto id = scene.add_typed_node(scene.root(), ids::teletext_type(), {}, {{0, 0, 0}, {80, 25, 1}},
                                   registration->specs);
    EXPECT_TRUE(id);
    EXPECT_TRUE(scene.node_mut(*id)->set_attribute(ids::attr_teletext_page(), AttributeValue(page)));
    EXPECT_TRUE(scene.node_mut(*id)->set_attribute(ids::attr_teletext_source(), text(std::move(source))));
    return *id;
  }
  bool input(NodeId viewer, const ShellInput& value) {
    auto context = lent.context();
    return sessions.handle_input(scene, context, viewer, value);
  }
  bool type(NodeId viewer, std::string keys) { return input(viewer, si::Text{std::move(keys)}); }
  bool sync(std::vector<NodeId> viewers, float dt) {
    auto context = lent.context();
    return sessions.sync(scene, context, std::move(viewers), dt);
  }
  AttributeValue attr(NodeId viewer, const AttributeId& id) const {
    return *scene.node(viewer)->stored_attribute(id);
  }
  std::string page_input(NodeId viewer) const { return *attr(viewer, ids::attr_teletext_page_input()).get_if<std::string>(); }
  std::int32_t page(NodeId viewer) const { return *attr(viewer, ids::attr_teletext_page()).get_if<std::int32_t>(); }
  std::int32_t received(NodeId viewer) const {
    return *attr(viewer, ids::attr_teletext_received_page()).get_if<std::int32_t>();
  }
  // Syncs in small steps until the page shows, at most `seconds` long.
  bool sync_until_page(NodeId viewer, std::int32_t wanted, float seconds = 10.0f) {
    for (float t = 0.0f; t < seconds; t += 0.05f) {
      sync({viewer}, 0.05f);
      if (page(viewer) == wanted) return true;
    }
    return false;
  }
};

TEST(TeletextSet, TypedDigitsShowInTheHeaderAndRequestThePage) {
  TeletextSet set;
  const NodeId v = set.viewer(800);
  const struct {
    const char* key;
    const char* shown;
  } steps[] = {{"8", "8__"}, {"0", "80_"}, {"1", "801"}, {"2", "2__"}};
  for (const auto& step : steps) {
    EXPECT_TRUE(set.type(v, step.key));
    set.sync({v}, 0.0f);
    EXPECT_EQ(set.page_input(v), step.shown) << step.key;
  }
  // The fourth digit cancelled the search and began a new number.
  EXPECT_FALSE(set.sessions.sessions.at(v).chip.requested.has_value());

  EXPECT_TRUE(set.input(v, si::Backspace{}));
  EXPECT_TRUE(set.type(v, "802x!"));  // other characters are taken and ignored
  EXPECT_EQ(set.sessions.sessions.at(v).chip.requested, std::optional<std::uint16_t>(0x802));
  ASSERT_TRUE(set.sync_until_page(v, 802));
  EXPECT_EQ(set.page_input(v), "");
  EXPECT_EQ(set.sessions.displayed_page(v), std::optional<std::uint16_t>(0x802));
}

TEST(TeletextSet, TheHeaderCountsThroughThePagesOnAirWhileSearching) {
  TeletextSet set;
  const NodeId v = set.viewer(800);
  set.sync({v}, 0.0f);
  // No transmission this frame: no header, and the time of the last one.
  EXPECT_EQ(set.received(v), -1);
  EXPECT_EQ(set.attr(v, ids::attr_teletext_header_time()), text(std::to_string(kNoon)));

  set.type(v, "802");
  std::set<std::int32_t> headers;
  bool changed = false;
  for (int frame = 0; frame < 200 && !changed; ++frame) {
    changed = set.sync({v}, 0.05f);
    if (!changed && set.received(v) >= 0) headers.insert(set.received(v));
  }
  ASSERT_TRUE(changed);
  EXPECT_EQ(set.page(v), 802);
  EXPECT_FALSE(headers.empty());
  EXPECT_FALSE(headers.contains(0x802));  // the found page shows as the page, not in the header
  EXPECT_EQ(set.received(v), -1);
}

TEST(TeletextSet, HoldFreezesThePageAndItsHeader) {
  TeletextSet set;
  const NodeId v = set.viewer(800);
  set.type(v, "801");
  set.sync({v}, 0.3f);
  set.type(v, "h");
  const auto held = set.sessions.sessions.at(v);
  for (int frame = 0; frame < 100; ++frame) set.sync({v}, 0.05f);
  EXPECT_EQ(set.page(v), 800);
  EXPECT_EQ(set.sessions.sessions.at(v), held);
  if (held.chip.header) {
    EXPECT_EQ(set.received(v), held.chip.header->page);
  }
  set.type(v, "H");  // upper case is the same key
  EXPECT_TRUE(set.sync_until_page(v, 801));
}

// A carousel's subpages print different page numbers: when the next one
// turns up, the viewer's templates are built again (its links are those it
// prints) and the shell moves its row pointer back to the first of them.
// Only page changes did so, and the pointer stayed on the last subpage's
// link, over an empty row.
TEST(TeletextSet, ACarouselsNextSubpageRebuildsTheViewersLinks) {
  TeletextSet set;
  const NodeId v = set.viewer(800);
  set.type(v, "803");
  ASSERT_TRUE(set.sync_until_page(v, 803));
  const auto subpage = [&] { return *set.attr(v, ids::attr_teletext_subpage()).get_if<std::int32_t>(); };
  const std::int32_t first = subpage();
  EXPECT_TRUE(first == 1 || first == 2) << first;
  std::vector<std::int32_t> turns;
  for (int frame = 0; frame < 20 * 45; ++frame) {
    const std::int32_t before = subpage();
    const bool changed = set.sync({v}, 0.05f);
    if (subpage() != before) {
      turns.push_back(subpage());
      EXPECT_TRUE(changed) << "turn to subpage " << subpage();
    } else {
      EXPECT_FALSE(changed) << "frame " << frame;
    }
  }
  EXPECT_EQ(turns, (std::vector<std::int32_t>{first == 1 ? 2 : 1, first}));
}

// What a viewer shows by itself changes first when its outlook says: the
// header's clock at the first slot after each second, a carousel's next
// subpage. Frames short of that change nothing. A search moves at every
// frame, and a held set stands.
TEST(TeletextSet, TheOutlookForeseesEachChangeOfAViewer) {
  TeletextSet set;
  double now = 0.25;
  set.sessions.clock = [&] { return kNoon + static_cast<std::uint64_t>(now); };
  set.sessions.wall = [&] {
    const std::chrono::duration<double> since_epoch(static_cast<double>(kNoon) + now);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
  };
  const NodeId v = set.viewer(800);
  const auto step = [&](double dt) {
    now += dt;
    set.sync({v}, static_cast<float>(dt));
  };
  set.type(v, "803");
  step(0.05);
  EXPECT_TRUE(set.sessions.outlook().moving) << "searching";
  for (int frame = 0; frame < 200 && set.page(v) != 803; ++frame) step(0.05);
  ASSERT_EQ(set.page(v), 803);

  const auto shown = [&] {
    return std::tuple(set.attr(v, ids::attr_teletext_header_time()), set.attr(v, ids::attr_teletext_subpage()),
                      set.attr(v, ids::attr_teletext_received_page()));
  };
  int seconds = 0;
  int subpages = 0;
  while (now < 45.0) {
    const TeletextOutlook outlook = set.sessions.outlook();
    ASSERT_FALSE(outlook.moving) << now;
    ASSERT_TRUE(outlook.next_change.has_value()) << now;
    ASSERT_GT(*outlook.next_change, 0.0) << now;
    ASSERT_LE(*outlook.next_change, 2.0) << now;
    const auto before = shown();
    for (double left = *outlook.next_change - 0.001; left > 0.0;) {
      const double dt = std::min(0.05, left);
      step(dt);
      left -= dt;
      ASSERT_EQ(shown(), before) << "before the change foreseen, at " << now;
    }
    step(0.002);
    const auto after = shown();
    ASSERT_NE(after, before) << "at the change foreseen, at " << now;
    seconds += std::get<0>(after) != std::get<0>(before);
    subpages += std::get<1>(after) != std::get<1>(before);
  }
  EXPECT_GE(seconds, 40);
  EXPECT_EQ(subpages, 2);

  EXPECT_FALSE(set.sessions.outlook().flashing);
  EXPECT_EQ(set.sessions.outlook().foreseen, std::vector<NodeId>{v});
  set.type(v, "h");
  step(0.05);
  EXPECT_EQ(set.sessions.outlook(), TeletextOutlook{}) << "held";

  // Flashing text turns by itself too; flashing spaces show nothing.
  const struct {
    const char* row;
    bool flashing;
  } flashes[] = {{"\x1bHBLINK", true}, {"\x1bH    ", false}, {"STEADY", false}};
  for (const auto& f : flashes) {
    // A service of its own for each: loaded services are kept by path.
    const std::string name = "teletext/flash" + std::to_string(&f - flashes);
    set.store.add(name + ".tti", std::string("PN,10000\nOL,1,") + f.row + "\n");
    set.store.add(name + ".json", R"({"source": ")" + name + R"(.tti", "home_page": 100})");
    TeletextSessions sessions;
    sessions.clock = set.sessions.clock;
    const NodeId flash = set.viewer(100, name + ".json");
    auto context = set.lent.context();
    sessions.sync(set.scene, context, {flash}, 0.05f);
    EXPECT_EQ(sessions.outlook().flashing, f.flashing) << f.row;
  }
}

TEST(TeletextSet, ColouredKeysFollowThePageLinks) {
  TeletextSet set;
  const NodeId v = set.viewer(800);
  set.type(v, "8");
  set.type(v, "g");  // green: the second link, and the typed digit is dropped
  EXPECT_EQ(set.sessions.sessions.at(v).page_input, "");
  EXPECT_EQ(set.sessions.sessions.at(v).chip.requested, std::optional<std::uint16_t>(0x802));
  set.type(v, "r");
  EXPECT_EQ(set.sessions.sessions.at(v).chip.requested, std::optional<std::uint16_t>(0x801));
  set.type(v, "v");
  set.sync({v}, 0.0f);
  EXPECT_EQ(set.attr(v, ids::attr_teletext_reveal()), AttributeValue(true));
}

TEST(TeletextSet, BackCancelsASearchThenGoesHome) {
  TeletextSet set;
  const NodeId v = set.viewer(800);
  EXPECT_FALSE(set.input(v, si::Back{}));  // already home: the shell's Back
  EXPECT_FALSE(set.input(v, si::Backspace{}));
  EXPECT_FALSE(set.input(v, si::Activate{}));

  set.type(v, "80");
  EXPECT_TRUE(set.input(v, si::Backspace{}));
  EXPECT_EQ(set.sessions.sessions.at(v).page_input, "8");
  set.type(v, "01");
  EXPECT_TRUE(set.input(v, si::Back{}));  // cancels the search
  EXPECT_FALSE(set.sessions.sessions.at(v).chip.requested);
  set.type(v, "80");
  EXPECT_FALSE(set.input(v, si::Back{}));  // digits alone are no search: home already

  set.type(v, "1");  // completes the digits left standing
  ASSERT_TRUE(set.sync_until_page(v, 801));
  EXPECT_TRUE(set.input(v, si::Back{}));
  EXPECT_EQ(set.sessions.sessions.at(v).chip.requested, std::optional<std::uint16_t>(0x800));
  EXPECT_TRUE(set.input(v, si::Back{}));  // cancels the way home
  EXPECT_TRUE(set.sessions.return_home(set.scene, set.store, v));
}

TEST(TeletextSet, ViewersOfOneServiceSeeTheSameTransmissions) {
  TeletextSet set;
  const NodeId a = set.viewer(800);
  const NodeId b = set.viewer(800);
  set.type(a, "802");
  set.type(b, "802");
  for (int frame = 0; frame < 40; ++frame) {
    set.sync({a, b}, 0.05f);
    ASSERT_EQ(set.received(a), set.received(b)) << frame;
    ASSERT_EQ(set.page(a), set.page(b)) << frame;
  }
  EXPECT_EQ(set.sessions.broadcasters.size(), 1u);
  // A viewer left out of a sync loses its session.
  set.sync({a}, 0.0f);
  EXPECT_FALSE(set.sessions.displayed_page(b).has_value());
}

TEST(TeletextSet, AHexadecimalPageShowsAsPage100) {
  TeletextSet set;
  const NodeId v = set.viewer(800);
  set.sessions.request_page(set.scene, v, 0x8A0);
  EXPECT_TRUE(set.sync_until_page(v, 100));
  EXPECT_EQ(set.sessions.displayed_page(v), std::optional<std::uint16_t>(0x8A0));
}

TEST(TeletextSet, AViewerWithoutAServiceIsNotServed) {
  TeletextSet set;
  const NodeId missing = set.viewer(800, "teletext/none.json");
  const NodeId invalid = set.viewer(800, "../set.json");
  for (const NodeId v : {missing, invalid}) {
    EXPECT_FALSE(set.type(v, "801")) << v.value;
    EXPECT_FALSE(set.sync({v}, 1.0f));
    EXPECT_EQ(set.attr(v, ids::attr_teletext_page_input()), text(""));
  }
  EXPECT_EQ(viewer_source(set.scene, invalid), std::nullopt);
  EXPECT_EQ(viewer_source(set.scene, NodeId{999}), std::nullopt);
}

TEST(TeletextSet, PageActionsReadAsTheyShowOnScreen) {
  const struct {
    const char* action;
    std::optional<std::uint16_t> code;
  } cases[] = {
      {"teletext.page:801", 0x801}, {"teletext.page:+811", 0x811}, {"teletext.page:8a0", 0x8A0},
      {"teletext.page:", std::nullopt}, {"teletext.page:80x", std::nullopt}, {"teletext.page:-1", std::nullopt},
      {"teletext.page:++1", std::nullopt}, {"teletext.page:10000", std::nullopt}, {"teletext.page: 801", std::nullopt},
      {"push:shell.settings", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(teletext_page_action(c.action), c.code) << c.action;
  EXPECT_EQ(action_argument("unlock: mode.wso ", "unlock:"), std::optional<std::string_view>("mode.wso"));
  EXPECT_EQ(action_argument("unlock:", "unlock:"), std::optional<std::string_view>(""));
  EXPECT_EQ(action_argument("achievement:x", "unlock:"), std::nullopt);
}

// Every label of the debug pages is drawn in a font of the teletext set: no
// character the set lacks (the unlocks' "2\u00d7 width" read "2? width").
TEST(ShellTeletextDebugPages, LabelsHoldOnlyCharactersOfTheSet) {
  const profile::Profile profile;
  for (const std::uint16_t code : {0x620, 0x621, 0x622, 0x623}) {
    const auto page = debug_rows_for_page(code, profile);
    ASSERT_TRUE(page.has_value()) << std::hex << code;
    for (const auto& row : page->rows) {
      for (const char c : row.label) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << row.label;
      }
    }
  }
  const auto widths = debug_rows_for_page(0x623, profile);
  EXPECT_TRUE(std::any_of(widths->rows.begin(), widths->rows.end(),
                          [](const DebugRow& row) { return row.label == "[ ] 2x width (width)"; }));
}

}  // namespace
}  // namespace qarto::shell::testing
