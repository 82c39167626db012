// The Director's construction, lookups, Back, and page navigation with its
// transitions, focus and attract-loop bookkeeping.
#include <gtest/gtest.h>

#include <functional>

#include "qarto/game/host.hpp"
#include "qarto/scene/page.hpp"
#include "qarto/shell/nodes.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {
namespace {

// Attract pages, a menu with rows, a game page with a human host, the pause page.
SerializedNode attract_scene() {
  // Rows are named in page.rows, and page.focus names modes.nokia, so the authored focus of the
  // menu is row 1, not row 0. host.demo.b stands before host.demo.a, so a queue sorted by name
  // would differ from one in scene order. No page.hosts list names the two demo hosts; only their
  // prewarm flag sets them apart from a host nobody refers to.
  return root({
      page("shell.black"),
      page("shell.attract.full", {{AttributeId("page.hosts"), text("host.attract")}}),
      page("shell.attract.scores"),
      page("shell.modes",
           {{AttributeId("page.rows"), text("modes.wso modes.nokia modes.chonk")},
            {AttributeId("page.focus"), name_value("modes.nokia")}},
           {node("gui.button", "modes.wso"), node("gui.button", "modes.nokia"), node("gui.button", "modes.chonk")}),
      page("shell.settings", {{AttributeId("page.rows"), text("settings.a settings.b")}},
           {node("gui.button", "settings.a"), node("gui.button", "settings.b")}),
      page("shell.playing", {{AttributeId("page.hosts"), text("host.play")}}),
      page("shell.paused"),
      page("shell.sources", {},
           {game_host("host.attract", "game/attract.json", {.loop = true}),
            game_host("host.demo.b", "game/b.json", {.loop = true, .muted = true, .prewarm = true, .warm = 5.0f}),
            game_host("host.demo.a", "game/a.json", {.loop = true, .muted = true, .prewarm = true, .warm = 5.0f}),
            game_host("host.play", "game/play.json", {.human = true})}),
      transition_node(),
      node("scene.node", "shell.toast"),
      node("scene.node", "toast.performer"),
  });
}

// The scene holds a page, just not the one that build starts on by default, so the refusal has to
// come from the lookup of the start page and carry its quoted name.
TEST(DirectorConstruction, MissingStartPageIsRefusedByName) {
  Rig rig;
  const auto built = rig.build(root({page("shell.other")}));
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().message(), "missing shell page \"shell.attract.full\"");
}

TEST(DirectorConstruction, StartsOnTheStartPageWithTheAuthoredTransition) {
  Rig rig;
  ASSERT_TRUE(rig.build(attract_scene()).has_value());
  Director& d = rig.d();
  EXPECT_EQ(rig.stack_names(), std::vector<std::string>{"shell.attract.full"});
  // A director is in transition from construction on, starting at time 0. Later tests build on
  // this: where they expect transition_active to be true after an action that changes no page, it
  // is this first transition they see.
  EXPECT_TRUE(d.transition_active);
  EXPECT_EQ(d.transition_start, 0.0f);
  EXPECT_EQ(d.transition_duration, 0.45f);
  EXPECT_TRUE(rig.named("shell.toast").hidden());
  EXPECT_TRUE(rig.named("toast.performer").hidden());
  // Prewarm hosts in id order, which is scene order.
  EXPECT_EQ(std::vector<NodeId>(d.prewarm_queue.begin(), d.prewarm_queue.end()),
            (std::vector<NodeId>{rig.id("host.demo.b"), rig.id("host.demo.a")}));
  // The start page already counts as seen, so the route scores, full completes a first pass in
  // AttractLoopCountsOnlyAFullPass without visiting the full page beforehand.
  EXPECT_TRUE(d.attract_seen_full);
  EXPECT_FALSE(d.attract_seen_scores);
  EXPECT_TRUE(d.carousel_snap);
  // Queued does not mean built: two hosts wait in prewarm_queue while the map of hosts is still
  // empty.
  EXPECT_TRUE(d.hosts.empty());
}

TEST(DirectorLookups, PageHostsSkipUnknownNamesAndKeepOrder) {
  Rig rig;
  auto scene = attract_scene();
  // The list has leading and trailing blanks, a tab as separator and one name that no node bears.
  // Its order is the reverse of the scene's, where host.attract comes before host.play, so the
  // expected result shows that the order of the list wins.
  scene.children.push_back(page("shell.mixed", {{AttributeId("page.hosts"), text("  host.play nowhere\thost.attract ")}}));
  ASSERT_TRUE(rig.build(std::move(scene)).has_value());
  EXPECT_EQ(rig.d().page_hosts(rig.id("shell.mixed")), (std::vector<NodeId>{rig.id("host.play"), rig.id("host.attract")}));
  // An id that is not in the scene gives an empty answer of each lookup's own kind: no hosts, an
  // empty page name, no node name.
  EXPECT_TRUE(rig.d().page_hosts(NodeId{9999}).empty());
  EXPECT_EQ(rig.d().page_name(NodeId{9999}), "");
  EXPECT_EQ(rig.d().node_name(NodeId{9999}), std::nullopt);
  EXPECT_FALSE(rig.d().host_config_for(rig.id("shell.mixed")).has_value());
  ASSERT_TRUE(rig.d().host_config_for(rig.id("host.play")).has_value());
  EXPECT_TRUE(rig.d().host_config_for(rig.id("host.play"))->humans);
}

// The configuration is kept while the scene stands: after each write to the
// host's node it is what reading the node afresh gives, and so is the one a
// caller held from before.
TEST(DirectorLookups, AKeptHostConfigurationFollowsEveryWriteToItsNode) {
  Rig rig;
  ASSERT_TRUE(rig.build(attract_scene()).has_value());
  using Value = qartore::attributes::AttributeValue;
  Director& d = rig.d();
  const NodeId host = rig.id("host.play");
  // Bound as a reference on purpose of the check below: if host_config_for returned a new value
  // each time, held would keep the configuration from before the first write and the comparison
  // with fresh would fail. The kept entry therefore has to be brought up to date in place.
  const std::optional<HostConfig>& held = d.host_config_for(host);
  ASSERT_TRUE(held.has_value());
  struct Case {
    const char* name;
    qartore::attributes::AttributeId id;
    qartore::attributes::AttributeValue value;
  };
  // The writes add up, since one rig serves all cases: by the last one the host loops, is muted
  // and prewarmed and has another session, and only its controllers are back to human.
  const std::vector<Case> cases{
      {"to ai", game::attr_host_controllers(), Value::string("ai")},
      {"looping", game::attr_host_loop(), Value(true)},
      {"muted", game::attr_host_muted(), Value(true)},
      {"warming", game::attr_host_warm(), Value(2.5f)},
      {"warming less than nothing", game::attr_host_warm(), Value(-1.0f)},
      {"prewarmed", game::attr_host_prewarm(), Value(true)},
      {"another session", game::attr_host_session(), Value::string("sessions/a-rather-long-session-name.json")},
      {"back to human", game::attr_host_controllers(), Value::string("human")},
  };
  for (const Case& c : cases) {
    set_node_attr(d.scene, host, c.id, c.value);
    // Read straight from the node, past anything the director keeps. The expected value is thus
    // whatever host_config makes of the node, also for the negative warm time, whose meaning is
    // not fixed here.
    const HostConfig fresh = game::host_config(*d.scene.node(host));
    EXPECT_EQ(d.host_config_for(host), fresh) << c.name;
    // Compared after the lookup, so this shows that held is current once host_config_for has been
    // called again, not that a write alone refreshes it.
    EXPECT_EQ(held, fresh) << c.name;
  }
  // A node that is not a host has none, before and after a write to it.
  const NodeId page = rig.id(pages::attract_full);
  EXPECT_FALSE(d.host_config_for(page).has_value());
  // Whether or not the page takes the attribute, a host attribute must not turn it into a host,
  // and an earlier answer of "none" has to hold after the write.
  set_node_attr(d.scene, page, game::attr_host_loop(), Value(true));
  EXPECT_FALSE(d.host_config_for(page).has_value());
}

TEST(DirectorLookups, AnimatorsAreCachedUntilTheSceneChanges) {
  Rig rig;
  auto scene = attract_scene();
  // The node "plain" is not an animator and so is missing from the first answer. It serves below
  // as the parent of a new one.
  scene.children.push_back(page("shell.animated", {}, {node("animator.node", "anim.a"), node("scene.node", "plain")}));
  ASSERT_TRUE(rig.build(std::move(scene)).has_value());
  Director& d = rig.d();
  const NodeId page_id = rig.id("shell.animated");
  const auto first = d.top_page_animators(page_id);
  EXPECT_EQ(first, std::vector<NodeId>{rig.id("anim.a")});
  // The key is copied before the second call; finding it unchanged afterwards shows that asking
  // again in an unchanged scene leaves the cache as it was.
  const auto kept = d.animator_cache.key();
  EXPECT_EQ(d.top_page_animators(page_id), first);
  EXPECT_EQ(d.animator_cache.key(), kept);
  // The new animator hangs below "plain", not directly below the page, so the count of two needs
  // both a fresh search and one that goes deeper than the page's children.
  ASSERT_TRUE(d.scene.add_typed_node(rig.id("plain"), NodeTypeId("animator.node"), {}, box(1, 1), {}).has_value());
  EXPECT_EQ(d.top_page_animators(page_id).size(), 2u);
}

// Rows are kept from call to call: every change they depend on (the page
// asked for, names, the page's list, regions added, moved or removed) must
// show at the next call.
TEST(DirectorLookups, MenuRowsFollowThePageAndEveryChangeOfTheScene) {
  Rig rig;
  ASSERT_TRUE(rig.build(attract_scene()).has_value());
  Director& d = rig.d();
  const NodeId modes = rig.id("shell.modes");
  const NodeId wso = rig.id("modes.wso");
  const NodeId nokia = rig.id("modes.nokia");
  const NodeId chonk = rig.id("modes.chonk");
  EXPECT_EQ(d.page_rows(modes), (std::vector<NodeId>{wso, nokia, chonk}));
  // Asking for another page and then for the first again catches rows kept for one page being
  // handed out for the other.
  EXPECT_EQ(d.page_rows(rig.id("shell.settings")), (std::vector<NodeId>{rig.id("settings.a"), rig.id("settings.b")}));
  EXPECT_EQ(d.page_rows(modes), (std::vector<NodeId>{wso, nokia, chonk}));
  EXPECT_TRUE(d.page_rows(NodeId{9999}).empty());

  // A failed ASSERT_TRUE in a lambda leaves only the lambda, so after a refused write the test
  // runs on and the expectations that follow fail as well.
  auto set = [&](NodeId node, const AttributeId& id, AttributeValue value) {
    ASSERT_TRUE(d.scene.node_mut(node)->set_attribute(id, std::move(value)).has_value()) << id.as_str();
  };
  set(nokia, qartore::scene::attr_node_name(), text("modes.renamed"));
  // The page's list still says modes.nokia, which no node is called any more. That row drops out
  // and the others close up: wso, chonk.
  EXPECT_EQ(d.page_rows(modes), (std::vector<NodeId>{wso, chonk}));
  set(modes, AttributeId("page.rows"), text("modes.chonk modes.renamed"));
  // The rows come in the order of the list, not of the scene, where nokia stands before chonk; and
  // the renamed node is found under its new name.
  EXPECT_EQ(d.page_rows(modes), (std::vector<NodeId>{chonk, nokia}));

  // A teletext viewer's regions are the rows, top to bottom.
  auto add = [&](NodeId parent, const NodeTypeId& type, std::int32_t y) {
    // The type's own specs from the registry go with the node. The lambda returns a value, so it
    // cannot use ASSERT_TRUE, which returns nothing; a failed add is reported and yields a default
    // NodeId.
    auto added = d.scene.add_typed_node(parent, type, {0, y, 0}, box(10, 1), registry().node_type(type)->specs);
    EXPECT_TRUE(added.has_value());
    return added.value_or(NodeId{});
  };
  const NodeId viewer = add(modes, qartore::teletext::viewer::teletext_type(), 0);
  const NodeId lower = add(viewer, qartore::teletext::viewer::teletext_region_type(), 4);
  // With a region present, the page's own list no longer counts, though it is still there and
  // still names two nodes.
  EXPECT_EQ(d.page_rows(modes), std::vector<NodeId>{lower});
  // Added second but placed at y 2, above the first at y 4: the order follows the position, not
  // the order of adding.
  const NodeId upper = add(viewer, qartore::teletext::viewer::teletext_region_type(), 2);
  EXPECT_EQ(d.page_rows(modes), (std::vector<NodeId>{upper, lower}));
  set(lower, qartore::scene::attr_local_position(), AttributeValue(qartore::core::Vec3i{0, 1, 0}));
  // Moving the region from y 4 to y 1 puts it above the one at y 2. No node was added, removed or
  // renamed, so a cache that watched only those changes would give the old order.
  EXPECT_EQ(d.page_rows(modes), (std::vector<NodeId>{lower, upper}));
  // Without the viewer the rows fall back to the page's list as last written, modes.chonk
  // modes.renamed.
  ASSERT_TRUE(d.scene.remove_node_subtree(viewer).has_value());
  EXPECT_EQ(d.page_rows(modes), (std::vector<NodeId>{chonk, nokia}));
}

// Answers are kept until the scene changes: a node of the type added,
// moved to another page, removed or made by retyping shows at the next call.
TEST(DirectorLookups, DescendantsByTypeFollowTheScene) {
  Rig rig;
  ASSERT_TRUE(rig.build(attract_scene()).has_value());
  Director& d = rig.d();
  const NodeId modes = rig.id("shell.modes");
  const NodeId settings = rig.id("shell.settings");
  const NodeTypeId viewport("gui.viewport");
  const auto& specs = registry().node_type(viewport)->specs;
  // Asked before any viewport exists, so that an answer of "none" is there to be kept and the next
  // change has to replace it.
  EXPECT_EQ(d.descendant_by_type(modes, viewport), std::nullopt);
  // The viewport goes below a button of the page, so finding it takes a search through all levels,
  // not just the page's children.
  const auto added = d.scene.add_typed_node(rig.id("modes.chonk"), viewport, {}, box(4, 4), specs);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(d.descendant_by_type(modes, viewport), *added);
  EXPECT_EQ(d.descendant_by_type(settings, viewport), std::nullopt);
  // One move changes both answers at once, from found to none for the old page and from none to
  // found for the new one.
  ASSERT_TRUE(d.scene.reparent_node(*added, rig.id("settings.b"), 0).has_value());
  EXPECT_EQ(d.descendant_by_type(modes, viewport), std::nullopt);
  EXPECT_EQ(d.descendant_by_type(settings, viewport), *added);
  ASSERT_TRUE(d.scene.remove_node_subtree(*added).has_value());
  EXPECT_EQ(d.descendant_by_type(settings, viewport), std::nullopt);
  // Retyping keeps the node's id, name and place. Only the type differs, and that alone has to
  // make the kept answer stale.
  d.scene.node_mut(rig.id("modes.wso"))->set_node_type(viewport, specs);
  EXPECT_EQ(d.descendant_by_type(modes, viewport), rig.id("modes.wso"));
}

// Answers are kept until the scene changes: a page's list rewritten, a
// host renamed or removed shows at the next call, for each page asked.
TEST(DirectorLookups, PageHostsFollowTheScene) {
  Rig rig;
  auto scene = attract_scene();
  scene.children.push_back(page("shell.mixed", {{AttributeId("page.hosts"), text("host.play host.attract")}}));
  ASSERT_TRUE(rig.build(std::move(scene)).has_value());
  Director& d = rig.d();
  const NodeId mixed = rig.id("shell.mixed");
  const NodeId play = rig.id("host.play");
  const NodeId attract = rig.id("host.attract");
  // Works the answer out anew from the page's list and the names in the scene, without the
  // director, as the measure for what page_hosts returns.
  const auto fresh = [&](NodeId page) {
    std::vector<NodeId> found;
    const std::string names = d.scene.node(page)->attr_string(AttributeId("page.hosts"), "");
    for (const std::string_view name : qartore::core::split_white_space(names)) {
      if (const auto node = d.scene.find_by_name(name)) found.push_back(*node);
    }
    return found;
  };
  // Each change starts from the state the previous one left. The first does nothing and checks the
  // starting state. The list of shell.mixed then resolves to attract, to nothing after the
  // renaming, to attract and play once the new name is listed, and to attract alone when play is
  // removed.
  const std::vector<std::function<void()>> changes{
      [] {},
      [&] { (void)d.scene.node_mut(mixed)->set_attribute(AttributeId("page.hosts"), text("host.attract")); },
      [&] { (void)d.scene.node_mut(attract)->set_attribute(qartore::scene::attr_node_name(), text("host.elsewhere")); },
      [&] { (void)d.scene.node_mut(mixed)->set_attribute(AttributeId("page.hosts"), text("host.elsewhere host.play")); },
      [&] { ASSERT_TRUE(d.scene.remove_node_subtree(play).has_value()); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    changes[i]();
    EXPECT_EQ(d.page_hosts(mixed), fresh(mixed)) << "after change " << i;
    // The top page, shell.attract.full, is asked between two calls for shell.mixed, so an answer
    // kept for only one page cannot pass for the other. Its list names host.attract and so becomes
    // empty with the renaming.
    EXPECT_EQ(d.page_hosts(d.top_page()), fresh(d.top_page())) << "after change " << i;
    EXPECT_EQ(d.page_hosts(mixed), fresh(mixed)) << "asked again after change " << i;
  }
  // The final answer spelled out, so that the test does not rest on the helper alone.
  EXPECT_EQ(d.page_hosts(mixed), (std::vector<NodeId>{attract}));
}

TEST(DirectorBack, DispositionFollowsTheTopPage) {
  struct Case {
    const char* name;
    std::vector<std::string> pushed;
    bool with_pause;
    BackDisposition expected_kind;
  };
  Rig probe;
  ASSERT_TRUE(probe.build(attract_scene()).has_value());
  // The id comes from a rig of its own and is compared with the answers of the rigs built below.
  // That works because the same scene gets the same ids each time; the case that drops the pause
  // page expects a Pop, which carries no id.
  const NodeId paused = probe.id("shell.paused");
  const std::vector<Case> cases{
      {"attract page alone", {}, true, back::Nothing{}},
      {"menu above attract", {"shell.modes"}, true, back::Pop{}},
      {"human game pauses", {"shell.playing"}, true, back::Pause{paused}},
      {"human game without a pause page pops", {"shell.playing"}, false, back::Pop{}},
  };
  for (const Case& c : cases) {
    Rig rig;
    auto scene = attract_scene();
    // The page is taken out before the scene is built, so the director never knows a pause page,
    // and a human game has nothing to pause into.
    if (!c.with_pause) std::erase_if(scene.children, [](const SerializedNode& n) {
      return n.serialized_string(AttributeId("node.name"), "") == "shell.paused";
    });
    ASSERT_TRUE(rig.build(std::move(scene)).has_value()) << c.name;
    // The pages are put on the stack directly, without navigate. The disposition has to follow
    // from the stack and the scene as they are, with no help from the bookkeeping of a page
    // change.
    for (const auto& page_name : c.pushed) rig.d().stack.push_back(rig.id(page_name));
    EXPECT_EQ(rig.d().back_disposition(), c.expected_kind) << c.name;
    // Back is consumed exactly when there is something to do; on the attract page alone it is left
    // to others.
    EXPECT_EQ(rig.d().back_consumes(), !std::holds_alternative<back::Nothing>(c.expected_kind)) << c.name;
  }
}

// Asked every frame of one director: the page, the stack and the scene,
// each changed alone, show at the next call.
TEST(DirectorBack, DispositionFollowsEachChangeOnOneDirector) {
  Rig rig;
  ASSERT_TRUE(rig.build(attract_scene()).has_value());
  Director& d = rig.d();
  const NodeId paused = rig.id("shell.paused");
  EXPECT_EQ(d.back_disposition(), BackDisposition{back::Nothing{}});
  d.stack.push_back(rig.id("shell.playing"));
  EXPECT_EQ(d.back_disposition(), BackDisposition{back::Pause{paused}});
  // Renaming the pause page keeps its id and its place in the scene, yet the game now pops instead
  // of pausing: the page is looked up by name, and a kept id must not outlive the name.
  ASSERT_TRUE(d.scene.node_mut(paused)->set_attribute(qartore::scene::attr_node_name(), text("shell.gone")));
  EXPECT_EQ(d.back_disposition(), BackDisposition{back::Pop{}});
  ASSERT_TRUE(d.scene.node_mut(paused)->set_attribute(qartore::scene::attr_node_name(), text("shell.paused")));
  EXPECT_EQ(d.back_disposition(), BackDisposition{back::Pause{paused}});
  // The pause page is back, so only the controllers can turn Pause into Pop here: a game without a
  // human is not paused.
  ASSERT_TRUE(d.scene.node_mut(rig.id("host.play"))->set_attribute(AttributeId("host.controllers"), text("ai")));
  EXPECT_EQ(d.back_disposition(), BackDisposition{back::Pop{}});
  d.stack.back() = rig.id("shell.modes");
  EXPECT_EQ(d.back_disposition(), BackDisposition{back::Pop{}});
  d.stack.pop_back();
  EXPECT_EQ(d.back_disposition(), BackDisposition{back::Nothing{}});
}

// ---- navigation -------------------------------------------------------------------------

TEST(DirectorNavigation, StackChanges) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    // A function taking the rig, because the page ids exist only after the rig is built, while the
    // table is filled before. The lambdas capture nothing and so convert to a plain function
    // pointer.
    PageChange (*change)(Rig&);
    std::vector<std::string> after;
  };
  // PopReplace drops the top page and replaces the one below it: full, modes, playing becomes
  // full, scores. With a single page there is nothing to drop, and that page is replaced. A Pop
  // never empties the stack.
  const std::vector<Case> cases{
      {"push", {"shell.attract.full"}, [](Rig& r) -> PageChange { return page_change::Push{r.id("shell.modes")}; },
       {"shell.attract.full", "shell.modes"}},
      {"pop", {"shell.attract.full", "shell.modes"}, [](Rig&) -> PageChange { return page_change::Pop{}; },
       {"shell.attract.full"}},
      {"pop on one page", {"shell.attract.full"}, [](Rig&) -> PageChange { return page_change::Pop{}; },
       {"shell.attract.full"}},
      {"pop-replace of three", {"shell.attract.full", "shell.modes", "shell.playing"},
       [](Rig& r) -> PageChange { return page_change::PopReplace{r.id("shell.attract.scores")}; },
       {"shell.attract.full", "shell.attract.scores"}},
      {"pop-replace of one", {"shell.attract.full"},
       [](Rig& r) -> PageChange { return page_change::PopReplace{r.id("shell.attract.scores")}; },
       {"shell.attract.scores"}},
      {"replace", {"shell.attract.full", "shell.modes"},
       [](Rig& r) -> PageChange { return page_change::Replace{r.id("shell.settings")}; },
       {"shell.attract.full", "shell.settings"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.build(attract_scene()).has_value());
    rig.d().stack.clear();
    for (const auto& name : c.before) rig.d().stack.push_back(rig.id(name));
    rig.d().navigate(c.change(rig), spec::default_spec(), 3.0f);
    EXPECT_EQ(rig.stack_names(), c.after) << c.name;
    // The time of entry is set by every change in the table, also by the pop on one page that
    // leaves the stack as it was.
    EXPECT_EQ(rig.d().page_entered_at, 3.0f) << c.name;
  }
}

TEST(DirectorNavigation, PopOnOnePageStillRestoresFocusAndRestartsAnimators) {
  Rig rig;
  auto scene = attract_scene();
  for (auto& child : scene.children) {
    if (child.serialized_string(AttributeId("node.name"), "") == "shell.modes") {
      child.children.push_back(node("animator.node", "modes.anim"));
    }
  }
  ASSERT_TRUE(rig.build(std::move(scene), "shell.modes").has_value());
  // Row 2 is modes.chonk, while the authored focus is modes.nokia, so the two cannot be mistaken
  // for each other in what is written and restored.
  rig.d().selected_row = 2;
  rig.d().navigate(page_change::Pop{}, spec::default_spec(), 7.5f);
  EXPECT_EQ(rig.stack_names(), std::vector<std::string>{"shell.modes"});
  // Leaving wrote the focused row; arriving restored it.
  EXPECT_EQ(rig.named("shell.modes").attr_name(qarto::scene::attr_page_focus()), "modes.chonk");
  EXPECT_EQ(rig.d().selected_row, 2u);
  EXPECT_EQ(rig.d().page_entered_at, 7.5f);
  // The fallback of -1 tells an animator that was never started from one restarted at the time of
  // the navigation.
  EXPECT_EQ(rig.named("modes.anim").attr_float(AttributeId("animator.started_at"), -1.0f), 7.5f);
  // The same page again: no transition starts.
  EXPECT_TRUE(rig.d().transition_active);
  // Still the start time of the transition from construction; one begun by this navigation would
  // have 7.5.
  EXPECT_EQ(rig.d().transition_start, 0.0f);
}

TEST(DirectorNavigation, ReplaceByItselfStartsNoTransition) {
  Rig rig;
  ASSERT_TRUE(rig.build(attract_scene(), "shell.modes").has_value());
  // Ends the transition from construction, so that a new one would show.
  rig.d().transition_active = false;
  // Set by hand, since the test starts on the menu. Arriving at a menu by a real page change
  // breaks a pass of the attract loop, so a flag that stays true shows that this step was skipped.
  rig.d().attract_seen_full = true;
  rig.d().navigate(page_change::Replace{rig.id("shell.modes")}, spec::default_spec(), 4.0f);
  EXPECT_EQ(rig.stack_names(), std::vector<std::string>{"shell.modes"});
  EXPECT_FALSE(rig.d().transition_active);
  EXPECT_TRUE(rig.d().attract_seen_full) << "no attract bookkeeping either";
  // The effect has never been given a target page: construction starts a transition without naming
  // one, and this navigation adds none.
  EXPECT_EQ(rig.named("shell.transition").attr_name(AttributeId("effect.to")), "");
  EXPECT_EQ(rig.d().page_entered_at, 4.0f);
}

TEST(DirectorNavigation, FocusIsCarriedAcrossAPushAndPop) {
  Rig rig;
  ASSERT_TRUE(rig.build(attract_scene()).has_value());
  Director& d = rig.d();
  d.navigate(page_change::Push{rig.id("shell.modes")}, spec::default_spec(), 1.0f);
  EXPECT_EQ(d.selected_row, 1u) << "authored focus modes.nokia";
  // Row 0 is modes.wso. The index belongs to the director and is reused by the next page; what
  // lasts is the row's name, written to the menu's page.focus when the menu is left.
  d.selected_row = 0;
  d.navigate(page_change::Push{rig.id("shell.settings")}, spec::default_spec(), 2.0f);
  // shell.settings has no authored focus and starts on its first row.
  EXPECT_EQ(d.selected_row, 0u);
  d.selected_row = 1;
  d.navigate(page_change::Pop{}, spec::default_spec(), 3.0f);
  EXPECT_EQ(rig.top(), "shell.modes");
  EXPECT_EQ(d.selected_row, 0u) << "modes.wso was focused when it was left";
  // Leaving by Pop writes the focus too, so settings.b would be focused if the page were opened
  // again.
  EXPECT_EQ(rig.named("shell.settings").attr_name(qarto::scene::attr_page_focus()), "settings.b");
}

TEST(DirectorNavigation, TransitionsByPairAndSpec) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    TransitionSpec spec;
    bool active;
    float duration;
  };
  const std::vector<Case> cases{
      {"attract pair takes 0.9 s", "shell.attract.full", "shell.attract.scores", spec::attract_wipe(1), true, 0.9f},
      {"back to full takes 0.9 s", "shell.attract.scores", "shell.attract.full", spec::attract_wipe(2), true, 0.9f},
      {"menu takes 0.45 s", "shell.attract.full", "shell.modes", spec::default_spec(), true, 0.45f},
      {"spec none", "shell.playing", "shell.paused", spec::none(), false, 0.45f},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.build(attract_scene(), c.from).has_value()) << c.name;
    rig.d().navigate(page_change::Replace{rig.id(c.to)}, c.spec, 10.0f);
    const auto& effect = rig.named("shell.transition");
    EXPECT_EQ(rig.d().transition_active, c.active) << c.name;
    // The fallback is the opposite of what is expected, so a missing effect.active fails in either
    // case.
    EXPECT_EQ(effect.attr_bool(AttributeId("effect.active"), !c.active), c.active) << c.name;
    // The target page is written even with spec none, where no transition runs, and so it is
    // checked before the inactive case is left out.
    EXPECT_EQ(effect.attr_name(AttributeId("effect.to")), c.to) << c.name;
    // With spec none the remaining attributes are not checked; the 0.45 in that row of the table
    // is never compared.
    if (!c.active) continue;
    EXPECT_EQ(rig.d().transition_duration, c.duration) << c.name;
    EXPECT_EQ(rig.d().transition_start, 10.0f) << c.name;
    EXPECT_EQ(effect.attr_name(AttributeId("effect.from")), c.from) << c.name;
    EXPECT_EQ(effect.attr_string(AttributeId("effect.style"), ""), c.spec.style) << c.name;
    EXPECT_EQ(effect.attr_optional_color(AttributeId("effect.fg")), qartore::render::OptionalColor(c.spec.fg)) << c.name;
    EXPECT_EQ(effect.attr_optional_color(AttributeId("effect.bg")), qartore::render::OptionalColor(c.spec.bg)) << c.name;
    EXPECT_EQ(effect.attr_float(AttributeId("effect.duration"), 0.0f), c.duration) << c.name;
    EXPECT_EQ(effect.attr_float(AttributeId("effect.start_time"), 0.0f), 10.0f) << c.name;
  }
}

TEST(DirectorNavigation, SpecNoneSweepsUnreferencedHostsAtOnce) {
  Rig rig;
  // Sessions are looked up by the file name in the host's node, so both names must be known to the
  // fake before ensure_host can build the hosts.
  rig.log->sessions["game/play.json"] = {};
  rig.log->sessions["game/a.json"] = {};
  ASSERT_TRUE(rig.build(attract_scene(), "shell.playing").has_value());
  auto context = rig.lent.context();
  ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.play"), *rig.d().host_config_for(rig.id("host.play"))));
  ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.demo.a"), *rig.d().host_config_for(rig.id("host.demo.a"))));
  // shell.attract.scores names no hosts. host.play was held by shell.playing, which is now off the
  // stack, and with no transition to show the old page the host goes within this call.
  rig.d().navigate(page_change::Replace{rig.id("shell.attract.scores")}, spec::none(), 1.0f);
  // The game is gone; the prewarm host stays.
  EXPECT_FALSE(rig.d().hosts.contains(rig.id("host.play")));
  EXPECT_TRUE(rig.d().hosts.contains(rig.id("host.demo.a")));
}

TEST(DirectorNavigation, AttractLoopCountsOnlyAFullPass) {
  struct Case {
    const char* name;
    std::vector<std::string> route;  // pages replaced in turn, starting on the full attract page
    std::size_t watched;
  };
  // A pass needs the full page, then the scores, then the full page again, with nothing else in
  // between. Starting on full, the first route gives 1 and the second 2. The menu breaks the pass
  // wherever it comes: after the scores in the third route, before them in the fourth.
  const std::vector<Case> cases{
      {"full, scores, full", {"shell.attract.scores", "shell.attract.full"}, 1},
      {"two passes", {"shell.attract.scores", "shell.attract.full", "shell.attract.scores", "shell.attract.full"}, 2},
      {"detour through the menu", {"shell.attract.scores", "shell.modes", "shell.attract.full"}, 0},
      {"menu first", {"shell.modes", "shell.attract.scores", "shell.attract.full"}, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.build(attract_scene()).has_value());
    float now = 1.0f;
    for (const auto& name : c.route) rig.d().navigate(page_change::Replace{rig.id(name)}, spec::default_spec(), now++);
    // The events are only read and stay pending, so the count covers the whole route, not just its
    // last step.
    const auto watched = std::count(rig.d().pending_profile_events.begin(), rig.d().pending_profile_events.end(),
                                    profile::ProfileEvent(profile::ProfileEvent::AttractLoopWatched{}));
    EXPECT_EQ(static_cast<std::size_t>(watched), c.watched) << c.name;
  }
}

TEST(DirectorNavigation, ActionsRunAsPageChanges) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    const char* action;
    std::vector<std::string> after;
    bool quit;
    bool transition;
  };
  // Blanks around the action and around the page name are ignored. "abandon" clears the whole
  // stack, not just the pause page. "quit" and the unknown page change no page; their transition
  // is true because the one from construction still runs. "pop" from the pause page ends it,
  // although the default spec is passed in.
  const std::vector<Case> cases{
      {"push", {"shell.attract.full"}, " push: shell.modes ", {"shell.attract.full", "shell.modes"}, false, true},
      {"replace", {"shell.attract.full", "shell.modes"}, "replace:shell.settings",
       {"shell.attract.full", "shell.settings"}, false, true},
      {"pop from pause uses none", {"shell.playing", "shell.paused"}, "pop", {"shell.playing"}, false, false},
      {"quit", {"shell.attract.full"}, "quit", {"shell.attract.full"}, true, true},
      {"play", {"shell.attract.full", "shell.modes"}, "play", {"shell.attract.full", "shell.playing"}, false, true},
      {"abandon from pause", {"shell.attract.full", "shell.playing", "shell.paused"}, "abandon",
       {"shell.attract.scores"}, false, true},
      {"unknown page", {"shell.attract.full"}, "push:shell.nowhere", {"shell.attract.full"}, false, true},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.build(attract_scene()).has_value());
    rig.d().stack.clear();
    for (const auto& name : c.before) rig.d().stack.push_back(rig.id(name));
    const auto quit = rig.d().run_action_with_spec(c.action, spec::default_spec(), 2.0f);
    // The answer says whether to quit; an unknown page is no error either, it merely changes
    // nothing.
    ASSERT_TRUE(quit.has_value()) << c.name;
    EXPECT_EQ(*quit, c.quit) << c.name;
    EXPECT_EQ(rig.stack_names(), c.after) << c.name;
    EXPECT_EQ(rig.d().transition_active, c.transition) << c.name;
  }
  // What counts is the form of the action, not its argument: "unlock:" has an empty one and is
  // still known, and a leading blank does no harm. A bare page name is not an action.
  for (const char* known : {"pop", "unlock:", " mode:game/x.json", "achievement:a", "ladders:reset"}) {
    EXPECT_TRUE(Director::action_is_known(known)) << known;
  }
  for (const char* unknown : {"settings.volume", "teletext.page:100", "shell.modes", ""}) {
    EXPECT_FALSE(Director::action_is_known(unknown)) << unknown;
  }
}

TEST(DirectorNavigation, ModeActionRestartsThePlayedGame) {
  Rig rig;
  rig.log->sessions["game/play.json"] = {};
  rig.log->sessions["game/chonk.json"] = fake_session("chonk");
  ASSERT_TRUE(rig.build(attract_scene()).has_value());
  auto context = rig.lent.context();
  // The host must exist before the action, or its absence afterwards would prove nothing.
  ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.play"), *rig.d().host_config_for(rig.id("host.play"))));
  ASSERT_TRUE(rig.d().run_action_with_spec("mode: game/chonk.json", spec::default_spec(), 1.0f).has_value());
  EXPECT_EQ(rig.top(), "shell.playing");
  // The host with the old session is dropped and not rebuilt by the action. The new session is
  // written to the node of host.play, where the next host built for it reads its configuration.
  EXPECT_FALSE(rig.d().hosts.contains(rig.id("host.play")));
  EXPECT_EQ(rig.named("host.play").attr_string(AttributeId("host.session"), ""), "game/chonk.json");
  EXPECT_EQ(rig.named("shell.transition").attr_string(AttributeId("effect.style"), ""), "horizontal_curtain");
}

TEST(DirectorNavigation, AutoAdvanceSpecPicksTheSnakeWipeFromTheSeed) {
  for (std::uint64_t seed : {0ULL, 1ULL, 12345ULL, 987654321ULL}) {
    const auto there = auto_advance_spec("shell.attract.full", "shell.attract.scores", seed);
    const auto back = auto_advance_spec("shell.attract.scores", "shell.attract.full", seed);
    // The same seed gives the same wipe in both directions between the two attract pages, and
    // again when asked twice.
    EXPECT_EQ(there, back);
    EXPECT_EQ(there, auto_advance_spec("shell.attract.full", "shell.attract.scores", seed));
    EXPECT_TRUE(there.style.starts_with("snake_wipe_")) << there.style;
    EXPECT_EQ(there.fg, (qartore::render::Color{0, 0, 128}));
  }
  // The mix of 0 is 12740690255, whose high word is 2: left.
  EXPECT_EQ(auto_advance_spec("shell.attract.full", "shell.attract.scores", 0).style, "snake_wipe_left");
  // The target here is not an attract page, so the seed plays no part and the default spec comes
  // back.
  EXPECT_EQ(auto_advance_spec("shell.attract.scores", "pop", 0), spec::default_spec());
}

TEST(DirectorNavigation, TransitionPagesAreTheEffectsNamedNodes) {
  Rig rig;
  ASSERT_TRUE(rig.build(attract_scene()).has_value());
  // A transition is active at this point, but it names no pages yet, so there is no node to find.
  EXPECT_EQ(rig.d().transition_page(AttributeId("effect.to")), std::nullopt);
  rig.d().navigate(page_change::Push{rig.id("shell.modes")}, spec::default_spec(), 1.0f);
  // The effect holds the names of the pages; the ids come from looking those names up in the
  // scene.
  EXPECT_EQ(rig.d().transition_page(AttributeId("effect.from")), rig.id("shell.attract.full"));
  EXPECT_EQ(rig.d().transition_page(AttributeId("effect.to")), rig.id("shell.modes"));
}

TEST(ShellNodes, WritesByNameIgnoreWhatCannotBeWritten) {
  Rig rig;
  ASSERT_TRUE(rig.build(attract_scene()).has_value());
  auto& scene = rig.d().scene;
  const auto version = scene.content_version();
  // Three writes that must come to nothing: to a node that does not exist, of an attribute the
  // page does not have, and of a number to page.music. The unchanged content version shows that
  // none of them touched the scene.
  set_node_attr(scene, "nowhere", AttributeId("gui.text"), text("x"));
  set_node_attr(scene, "shell.modes", AttributeId("gui.text"), text("x"));
  set_node_attr(scene, "shell.modes", AttributeId("page.music"), AttributeValue(3));
  EXPECT_EQ(scene.content_version(), version);
  // Only width and height are given; the depth comes out as 1.
  set_node_bounds(scene, "modes.wso", 12, 3);
  EXPECT_EQ(rig.named("modes.wso").bounds().size, (qartore::core::Size3i{12, 3, 1}));

  struct Case {
    std::int32_t score;
    const char* text;
  };
  // The score is padded to six digits, a negative one shows as 0, and one of seven digits is
  // widened, not cut.
  for (const Case& c : {Case{120, "SCORE 000120"}, Case{-5, "SCORE 000000"}, Case{1234567, "SCORE 1234567"}}) {
    EXPECT_EQ(score_text(c.score), c.text);
  }
}

TEST(ShellHostViewports, RowsAreTheTallestViewportShowingTheHost) {
  Rig rig;
  auto scene = attract_scene();
  // The tallest viewport, with 30 rows, shows another host and must not count, which leaves 5 and
  // 12 for host.play. The page is not on the stack, so viewports count whether or not their page
  // is being shown.
  scene.children.push_back(page("shell.views", {},
                                {viewport("v.small", "host.play", 5), viewport("v.tall", "host.play", 12),
                                 viewport("v.other", "host.attract", 30)}));
  ASSERT_TRUE(rig.build(std::move(scene)).has_value());
  EXPECT_EQ(host::viewport_rows_for_host(rig.d().scene, rig.id("host.play")), 12);
  // A host that no viewport shows gives no value, which a caller can tell apart from a height of
  // 0.
  EXPECT_EQ(host::viewport_rows_for_host(rig.d().scene, rig.id("host.demo.a")), std::nullopt);
}

}  // namespace
}  // namespace qarto::shell::testing
