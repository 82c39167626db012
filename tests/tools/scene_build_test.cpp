// The game's scene document: its fragments rebuild the committed file byte
// for byte; the fragment reader refuses what it cannot place; and the
// document itself loads, expands and syncs with the game's whole registry
// without a word on standard error, names only pages, hosts, rows and
// assets that exist, and holds the game pages the session files start on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/editor/node_types.hpp"
#include "qarto/game/session/asset.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/shell/director.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/runtime.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/assets/file_store.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/instance.hpp"
#include "qartore/scene/node.hpp"
#include "tools/scene_source.hpp"

namespace {

namespace fs = std::filesystem;
using qartore::attributes::AttributeId;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::scene::Scene;
using qartore::scene::SceneNode;

const fs::path kSource = QARTO_SOURCE_DIR;
const fs::path kFragments = kSource / "art" / "scenes" / "main";
const fs::path kDocument = kSource / "assets" / "game" / "main.json";

const bool installed = (qarto::game_resources::install(), true);

std::string text_of(const qartore::scene::SerializedNode& node, std::string_view id) {
  const auto* value = node.stored_attribute(AttributeId(std::string(id)));
  const auto* text = value ? value->get_if<std::string>() : nullptr;
  return text ? *text : "";
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

qartore::scene::TypeRegistry registry() {
  auto made = qarto::registry::full_registry();
  EXPECT_TRUE(made) << made.error().message();
  return std::move(*made);
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\n", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t\n", start), text.size());
    out.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

// --- building ----------------------------------------------------------------

TEST(SceneBuild, TheBuilderWritesTheCommittedDocument) {
  const fs::path out = fs::temp_directory_path() / ("scene_build_test_" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string command =
      std::string(SCENE_BUILD) + " " + kFragments.string() + " " + (out / "main.json").string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string built = read(out / "main.json");
  fs::remove_all(out);
  EXPECT_EQ(built, read(kDocument)) << "run `make content-scenes` and commit assets/game/main.json";
  // Every game session and the shell read the whole document at start-up; a
  // megabyte keeps that parse within the start-up budget with room for pages.
  EXPECT_LT(built.size(), 1024u * 1024u);
}

// The documents made for assets of their own and also copied into pages.
TEST(SceneBuild, TheLogoAndTheDietReviewRebuildAsCommitted) {
  const auto types = registry();
  for (const auto& [folder, asset] : {std::pair{"logo", "gui/logo.json"}, std::pair{"diet_review", "game/diet_review.json"}}) {
    const auto built = scene_source::build_document(types, kSource / "art" / "scenes" / folder);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(*built, read(kSource / "assets" / asset)) << "run `make content-scenes` and commit " << asset;
  }
}

// The table pieces' galleries of the development table.
TEST(SceneBuild, TheTableGalleriesRebuildAsCommitted) {
  const auto types = registry();
  for (const std::string_view gallery : {"backgammon", "card", "counter", "die", "domino"}) {
    const std::string folder = std::string(gallery) + "_gallery";
    const auto built = scene_source::build_document(types, kSource / "art" / "scenes" / folder);
    ASSERT_TRUE(built) << built.error();
    const fs::path asset = kSource / "assets-dev" / "table" / (folder + ".json");
    EXPECT_EQ(*built, read(asset)) << "run `make content-scenes` and commit " << asset;
  }
}

// The editor's shell, built with the editor's node types after the game's.
TEST(SceneBuild, TheEditorShellRebuildsAsCommitted) {
  auto types = qarto::editor::editor_registry();
  ASSERT_TRUE(types) << types.error().message();
  const auto built = scene_source::build_document(*types, kSource / "art" / "scenes" / "editor_shell");
  ASSERT_TRUE(built) << built.error();
  const fs::path asset = kSource / "assets-dev" / "editor" / "editor_shell.json";
  EXPECT_EQ(*built, read(asset)) << "run `make content-scenes` and commit " << asset;
}

// One fragment may give the root; the nodes of every fragment go under it.
TEST(SceneBuild, AFragmentMaySetTheRoot) {
  const auto types = registry();
  const auto scene = scene_source::assemble(
      types, {{"a.json", R"({"nodes": [{"type": "gui.label", "name": "first"}]})"},
              {"b.json", R"({"root": {"type": "layout.stack", "size": [100, 30]},
                             "nodes": [{"type": "gui.label", "name": "second"}]})"}});
  ASSERT_TRUE(scene) << scene.error();
  EXPECT_EQ(scene->root.node_type, NodeTypeId("layout.stack"));
  EXPECT_EQ(qartore::attributes::AttributeValue(qartore::core::Box3i{{0, 0, 0}, {100, 30, 1}}),
            *scene->root.stored_attribute(AttributeId("node.bounds")));
  ASSERT_EQ(scene->root.children.size(), 2u);
  EXPECT_EQ(text_of(scene->root.children[1], "node.name"), "second");

  struct Case {
    std::vector<scene_source::Fragment> fragments;
    std::string message;
  };
  const Case cases[] = {
      {{{"a.json", R"({"root": {"type": "layout.stack"}})"}, {"b.json", R"({"root": {"type": "layout.row"}})"}},
       "b.json:1:10: the root is already set in a.json"},
      {{{"a.json", R"({"root": {"type": "layout.stack", "children": []}})"}}, "a.json:1:10: a root takes no \"children\""},
      {{{"a.json", R"({"root": {"type": "editor.nowhere"}})"}}, "a.json:1:19: unregistered node type \"editor.nowhere\""},
  };
  for (const Case& c : cases) {
    const auto refused = scene_source::assemble(types, c.fragments);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error(), c.message);
  }
}

std::string assembled_or_error(std::vector<scene_source::Fragment> fragments) {
  const auto types = registry();
  const auto scene = scene_source::assemble(types, fragments);
  if (!scene) return scene.error();
  const auto text = scene->to_json_text();
  return text ? *text : text.error().message();
}

TEST(SceneBuild, RepeatsExpandInPlaceAndTemplatesLayerUnderTheirUsers) {
  const std::string text = assembled_or_error({
      {"a.json", R"({"templates": {"post": {"type": "sprite.node", "size": [2, 1],
                      "attributes": {"sprite.path": "sprites/fence/idle"}}}})"},
      {"b.json", R"({"nodes": [
          {"use": "post", "name": "post.{i}", "at": [4, 1], "run": {"count": 3, "step": [10, 2]},
           "attributes": {"node.direction": "down"}},
          {"type": "food.node", "scatter": {"count": 2, "area": [1, 0, 4, 1], "seed": 9}}]})"},
  });
  const auto document = qartore::scene::SerializedScene::from_json_text(text);
  ASSERT_TRUE(document) << text;
  const auto& nodes = document->root.children;
  ASSERT_EQ(nodes.size(), 5u);
  const AttributeId position("node.local_position");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(text_of(nodes[i], "node.name"), "post." + std::to_string(i));
    EXPECT_EQ(qartore::attributes::vec3i_or(nodes[i].stored_attribute(position), {-1, -1, -1}),
              (qartore::core::Vec3i{4 + 10 * static_cast<int>(i), 1 + 2 * static_cast<int>(i), 0}));
    EXPECT_EQ(text_of(nodes[i], "node.direction"), "down");
    EXPECT_EQ(text_of(nodes[i], "sprite.path"), "sprites/fence/idle");
  }
  // Scattered food lands on the area's two even columns, once each, with its
  // simulation position where it stands.
  std::set<int> columns;
  for (std::size_t i = 3; i < 5; ++i) {
    const auto* at_value = nodes[i].stored_attribute(position);
    const auto* sim_value = nodes[i].stored_attribute(AttributeId("sim.position"));
    ASSERT_TRUE(at_value && at_value->get_if<qartore::core::Vec3i>());
    ASSERT_TRUE(sim_value && sim_value->get_if<qartore::core::Vec3f>());
    const auto at = *at_value->get_if<qartore::core::Vec3i>();
    const auto sim = *sim_value->get_if<qartore::core::Vec3f>();
    EXPECT_EQ(sim, (qartore::core::Vec3f{static_cast<float>(at.x), static_cast<float>(at.y), 0.0f}));
    columns.insert(at.x);
  }
  EXPECT_EQ(columns, (std::set<int>{2, 4}));
}

TEST(SceneBuild, ProblemsNameTheirFileLineAndColumn) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"nodes": [{"type": "gui.nothing"}]})", "x.json:1:21: unregistered node type \"gui.nothing\""},
      {R"({"nodes": [{"type": "gui.label", "attributes": {"gui.colour": 1}}]})",
       "x.json:1:63: node type \"gui.label\" has no attribute gui.colour"},
      {R"({"nodes": [{"type": "gui.label", "attributes": {"gui.text": 7}}]})", "x.json:1:61: gui.text: "},
      {R"({"nodes": [{"use": "missing"}]})", "x.json:1:20: unknown template \"missing\""},
      {R"({"nodes": [{"type": "scene.node", "run": {"count": 0, "step": [1, 0]}, "at": [0, 0]}]})",
       "x.json:1:52: a repeat's count is from 1 to 4096"},
      {R"({"nodes": [{"type": "scene.node", "colour": 1}]})", "x.json:1:45: unknown node key \"colour\""},
      {R"({"templates": {"a": {"use": "a"}}, "nodes": [{"use": "a"}]})", "template \"a\" uses itself"},
  };
  for (const Case& c : cases) {
    const std::string error = assembled_or_error({{"x.json", c.text}});
    EXPECT_TRUE(error.starts_with(c.message) || error.find(c.message) != std::string::npos)
        << c.text << "\n  gave: " << error;
  }
}

// A copy brings the top-level nodes of the sibling folder's document, in
// order, wherever the entry stands; what cannot be copied is named.
TEST(SceneBuild, CopiesBringAnotherDocumentsNodes) {
  const fs::path documents = fs::temp_directory_path() / ("scene_copy_test_" + std::to_string(::getpid()));
  fs::remove_all(documents);
  const auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((documents / file).parent_path());
    std::ofstream(documents / file) << text;
  };
  write("badge/00.json", R"({"nodes": [{"type": "gui.label", "name": "badge.a"}, {"type": "gui.label", "name": "badge.b"}]})");
  write("loop/00.json", R"({"nodes": [{"copy": "loop"}]})");
  const auto types = registry();
  const auto assemble = [&](const std::string& text) -> std::string {
    const auto scene = scene_source::assemble(types, {{"x.json", text}}, documents);
    if (!scene) return scene.error();
    std::string names;
    for (const auto& node : scene->root.children) {
      names += text_of(node, "node.name") + "[";
      for (const auto& child : node.children) names += text_of(child, "node.name") + " ";
      names += "] ";
    }
    return names;
  };
  EXPECT_EQ(assemble(R"({"nodes": [{"type": "scene.node", "name": "page", "children": [{"copy": "badge"}]},
                                   {"copy": "badge"}]})"),
            "page[badge.a badge.b ] badge.a[] badge.b[] ");
  const std::vector<std::pair<std::string, std::string>> faults = {
      {R"({"nodes": [{"copy": "badge", "name": "x"}]})", "x.json:1:12: a copy stands alone"},
      {R"({"nodes": [{"copy": "../badge"}]})", "x.json:1:21: a copy names a sibling folder of fragments"},
      {R"({"nodes": [{"copy": "absent"}]})", "x.json:1:21: cannot read"},
      {R"({"nodes": [{"copy": "loop"}]})", "document \"loop\" copies itself"},
  };
  for (const auto& [text, message] : faults) {
    const std::string error = assemble(text);
    EXPECT_NE(error.find(message), std::string::npos) << text << "\n  gave: " << error;
  }
  fs::remove_all(documents);
}

// --- the document ------------------------------------------------------------

struct Shell {
  qartore::scene::TypeRegistry types = registry();
  qartore::assets::FileAssetStore assets{kSource / "assets"};
  Scene scene;
  std::string reported;

  Shell() {
    const auto document = qartore::scene::SerializedScene::from_json_text(read(kDocument));
    EXPECT_TRUE(document) << document.error().message();
    testing::internal::CaptureStderr();
    auto built = qartore::scene::from_serialized(types, *document);
    EXPECT_TRUE(built) << built.error().message();
    scene = std::move(*built);
    const auto expanded = qartore::scene::expand_instances(scene, types, document->root);
    EXPECT_TRUE(expanded) << expanded.error().message();
    const auto synced = qartore::scene::sync_composites(scene, types);
    EXPECT_TRUE(synced) << synced.error().message();
    for (const NodeId world : scene.nodes_of_type(qarto::simulation::world_type())) {
      const auto masks = qarto::simulation::compile_contact_masks(scene, world, assets);
      EXPECT_TRUE(masks) << masks.error().message();
    }
    reported = testing::internal::GetCapturedStderr();
  }

  const SceneNode* named(std::string_view name) const {
    const auto id = scene.find_by_name(name);
    return id ? scene.node(*id) : nullptr;
  }
  bool is_page(std::string_view name) const {
    const SceneNode* node = named(name);
    return node && node->node_type() == NodeTypeId("scene.page");
  }
  bool asset_exists(const std::string& path) const {
    const auto checked = qartore::assets::AssetPath::make(path);
    if (!checked) return false;
    if (assets.exists(*checked)) return true;
    const auto listed = assets.list_prefix(*checked);
    return listed && !listed->empty();
  }
  // A text or node-name attribute; empty when absent.
  std::string text(const SceneNode& node, std::string_view id) const {
    return node.attr_name(AttributeId(std::string(id)));
  }
};

const Shell& shell() {
  static const Shell loaded;
  return loaded;
}

TEST(MainScene, LoadsExpandsAndSyncsWithNothingReported) {
  EXPECT_EQ(shell().reported, "");
  EXPECT_GT(shell().scene.node_ids().size(), 100u);
}

TEST(MainScene, HoldsEveryNodeTheShellLooksUp) {
  for (const std::string_view name :
       {"shell.black", "shell.attract.full", "shell.attract.scores", "shell.modes", "shell.select", "shell.playing",
        "shell.paused", "shell.winner", "shell.fastforward", "shell.sources", "library"}) {
    EXPECT_TRUE(shell().is_page(name)) << name;
  }
  for (const std::string_view name :
       {"shell.transition", "fastforward.tv.static", "winner.score", "winner.mugshot", "hud.score", "hud.hiscore",
        "shell.high_scores", "shell.high_scores.sign", "modes.strip", "modes.title", "modes.snake",
        "modes.snake.mugshot", "select.mugshot", "select.hint", "mugshot.profile", "mugshot.frame", "mugshot.picture",
        "mugshot.snake", "mugshot.plaque", "mugshot.caption", "mugshot.rivet.left", "mugshot.rivet.right",
        "host.attract", "host.play", "host.demo.adventure", "host.wso", "host.chonk", "host.nokia"}) {
    EXPECT_NE(shell().named(name), nullptr) << name;
  }
  // Each mugshot instance brings its own posed snake once expanded.
  for (const std::string_view container : {"shell.select", "modes.snake", "shell.winner"}) {
    const auto id = shell().scene.find_by_name(container);
    ASSERT_TRUE(id) << container;
    const auto below = shell().scene.descendants(*id);
    EXPECT_TRUE(std::ranges::any_of(below, [&](NodeId n) {
      return shell().scene.node(n)->node_type() == NodeTypeId("snake.node");
    })) << container;
  }
  const SceneNode* transition = shell().named("shell.transition");
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(transition->node_type(), NodeTypeId("effect.transition"));
  EXPECT_EQ(shell().text(*shell().named("hud.score"), "gui.text"), "SCORE 000000 🐍🐍🐍");
  EXPECT_EQ(shell().named("hud.score")->effective_bounds().size, (qartore::core::Size3i{28, 1, 1}));
  EXPECT_EQ(shell().named("shell.high_scores")->effective_bounds().size, (qartore::core::Size3i{48, 18, 1}));
}

// The compendium and ladders pages with their cards, and the copied logo and
// diet review in the pages that show them.
TEST(MainScene, HoldsTheCompendiumTheLaddersAndTheCopiedDocuments) {
  const Shell& s = shell();
  EXPECT_TRUE(s.is_page("shell.compendium"));
  EXPECT_TRUE(s.is_page("shell.ladders"));
  for (const std::string_view name : {"compendium.strip", "compendium.dice", "modes.compendium.static",
                                      "modes.ladders.static", "ladders.back", "ladders.board"}) {
    EXPECT_NE(s.named(name), nullptr) << name;
  }
  EXPECT_EQ(s.named("modes.compendium.viewport"), nullptr) << "the compendium card shows no live game";
  EXPECT_EQ(s.text(*s.named("modes.compendium"), "gui.action"), "push:shell.compendium");
  EXPECT_EQ(s.text(*s.named("modes.ladders"), "gui.action"), "push:shell.ladders");
  EXPECT_EQ(s.text(*s.named("ladders.back"), "gui.action"), "pop");
  EXPECT_EQ(s.text(*s.named("shell.compendium"), "page.carousel"), "compendium.strip");
  const auto rows = words(s.text(*s.named("shell.modes"), "page.rows"));
  EXPECT_NE(std::ranges::find(rows, "modes.compendium"), rows.end());
  EXPECT_NE(std::ranges::find(rows, "modes.ladders"), rows.end());
  const auto inside = [&](std::string_view node, std::string_view page) {
    const auto id = s.scene.find_by_name(node);
    const auto top = s.scene.find_by_name(page);
    if (!id || !top) return false;
    const auto below = s.scene.descendants(*top);
    return std::ranges::find(below, *id) != below.end();
  };
  EXPECT_TRUE(inside("logo.title", "shell.attract.full"));
  EXPECT_TRUE(inside("diet.heading", "compendium.diet"));
}

// The shell lays its pages out at the display's size: menus keep their
// title at the top, their hint on the last row but one and their boards and
// portraits in the middle, full-screen pictures grow and shrink with it, and
// the HUD's high score keeps to the right edge (where the 120-column page
// puts it at column 94).
TEST(MainScene, ShellPagesFollowTheDisplaySize) {
  Shell fresh;
  using qartore::core::Vec3i;
  const struct {
    std::int32_t width, height;
  } sizes[] = {{80, 30}, {100, 30}, {120, 40}, {160, 50}};
  for (const auto& size : sizes) {
    const std::int32_t w = size.width, h = size.height;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const qartore::core::Box3i display{{0, 0, 0}, {w, h, 1}};
    fresh.scene.node_mut(fresh.scene.root())->set_bounds(display);
    for (const NodeId page : fresh.scene.nodes_of_type(NodeTypeId("scene.page"))) {
      fresh.scene.node_mut(page)->set_bounds(display);
    }
    ASSERT_TRUE(fresh.scene.apply_layout(fresh.types, display));
    const auto at = [&](std::string_view name) { return *fresh.scene.global_position(*fresh.scene.find_by_name(name)); };
    const auto size_of = [&](std::string_view name) { return fresh.named(name)->effective_bounds().size; };
    for (const std::string_view hint : {"attract.hint", "scores.hint", "modes.hint", "select.hint", "winner.hint"}) {
      EXPECT_EQ(at(hint), (Vec3i{0, h - 2, 0})) << hint;
      EXPECT_EQ(size_of(hint).width, w) << hint;
    }
    EXPECT_EQ(at("winner.score"), (Vec3i{0, h - 4, 0}));
    EXPECT_EQ(at("shell.high_scores.sign"), (Vec3i{(w - 54) / 2, (h - 24) / 2, 0}));
    EXPECT_EQ(at("paused.panel"), (Vec3i{(w - 32) / 2, (h - 18) / 2, 0}));
    EXPECT_EQ(at("modes.strip").x, 0);
    EXPECT_EQ(size_of("modes.strip").width, w);
    EXPECT_LE(at("modes.strip").y + size_of("modes.strip").height, h - 3) << "the strip stays above the hint";
    EXPECT_EQ(size_of("attract.view"), (qartore::core::Size3i{w, h, 1}));
    EXPECT_EQ(at("hud.score"), (Vec3i{1, 0, 0}));
    EXPECT_EQ(at("hud.hiscore"), (Vec3i{w - 26, 0, 0}));
    EXPECT_EQ(at("fastforward.label"), (Vec3i{w - 20, 1, 0}));
  }
}

// What an action names: a page for "push:" and "replace:", a session file
// for "mode:", a page for a bare auto-advance target.
void expect_action_target(const std::string& action, const std::string& where) {
  const Shell& s = shell();
  for (const std::string_view prefix : {"push:", "replace:"}) {
    if (action.starts_with(prefix)) {
      EXPECT_TRUE(s.is_page(action.substr(prefix.size()))) << where << ": " << action;
      return;
    }
  }
  if (action.starts_with("mode:")) {
    const auto path = qartore::assets::AssetPath::make(action.substr(5));
    ASSERT_TRUE(path) << where;
    EXPECT_TRUE(qarto::game::session::GameSessionAsset::load(s.assets, *path)) << where << ": " << action;
    return;
  }
  if (action == "pop" || action == "abandon" || action == "play" || action == "quit") return;
  EXPECT_TRUE(s.is_page(action)) << where << ": " << action;
}

TEST(MainScene, EveryActionHostRowAndSourceNamesSomethingThatExists) {
  const Shell& s = shell();
  std::size_t actions = 0;
  for (const NodeId id : s.scene.node_ids()) {
    const SceneNode& node = *s.scene.node(id);
    // A teletext viewer's own widgets come from its service, whose links
    // the teletext content's tests check.
    if (node.internal()) continue;
    const std::string where = s.text(node, "node.name");
    for (const std::string_view attribute : {"gui.action", "page.activate", "page.auto_advance_to"}) {
      const std::string action = s.text(node, attribute);
      if (action.empty()) continue;
      ++actions;
      expect_action_target(action, where);
    }
    for (const std::string& host : words(s.text(node, "page.hosts"))) {
      const SceneNode* found = s.named(host);
      ASSERT_NE(found, nullptr) << where << " hosts " << host;
      EXPECT_EQ(found->node_type(), NodeTypeId("game.host")) << host;
    }
    for (const std::string& row : words(s.text(node, "page.rows"))) {
      EXPECT_NE(s.named(row), nullptr) << row;
    }
    for (const std::string_view attribute : {"page.carousel", "page.focus", "gui.viewport_source", "instance.source",
                                             "effect.source", "effect.from", "effect.to", "bubble.tail_target"}) {
      const std::string name = s.text(node, attribute);
      if (!name.empty()) {
        EXPECT_NE(s.named(name), nullptr) << where << " " << attribute << " " << name;
      }
    }
    for (const std::string& candidate : node.attr_string_list(AttributeId("spawner.candidates"))) {
      EXPECT_NE(s.named(candidate), nullptr) << where << " spawns " << candidate;
    }
  }
  EXPECT_GE(actions, 8u);
}

TEST(MainScene, EveryAssetPathItHoldsExists) {
  const Shell& s = shell();
  for (const NodeId id : s.scene.node_ids()) {
    const SceneNode& node = *s.scene.node(id);
    if (const std::string music = s.text(node, "page.music"); !music.empty()) {
      EXPECT_TRUE(s.asset_exists(music)) << music;
    }
    const std::string sprite = s.text(node, "sprite.path");
    if (sprite.empty()) continue;
    // A folder of directional frames holds one folder per facing.
    const std::string path =
        sprite.ends_with(".ans") ? sprite : sprite + "/" + node.attr_string(qartore::scene::attr_node_direction(), "right");
    EXPECT_TRUE(s.asset_exists(path)) << path;
  }
}

TEST(MainScene, EveryHostsSessionLoadsAndStartsOnAGamePage) {
  const Shell& s = shell();
  const auto hosts = s.scene.nodes_of_type(NodeTypeId("game.host"));
  EXPECT_EQ(hosts.size(), 6u);
  for (const NodeId id : hosts) {
    const SceneNode& host = *s.scene.node(id);
    const auto path = qartore::assets::AssetPath::make(s.text(host, "host.session"));
    ASSERT_TRUE(path) << s.text(host, "node.name");
    const auto session = qarto::game::session::GameSessionAsset::load(s.assets, *path);
    ASSERT_TRUE(session) << session.error().message();
    EXPECT_EQ(session->document, "game/main.json");
    ASSERT_TRUE(s.is_page(session->start_page)) << session->start_page;
    const auto page = *s.scene.find_by_name(session->start_page);
    bool world = false;
    for (const NodeId child : s.scene.node(page)->children()) {
      world = world || s.scene.node(child)->node_type() == qarto::simulation::world_type();
    }
    EXPECT_TRUE(world) << session->start_page;
  }
}

// Each host's game as the shell starts it, with a fixed seed: the cast its
// page's markers ask for, every marker gone, the world compiled.
TEST(MainScene, EveryHostsSessionBuildsWithAFixedSeed) {
  using qarto::game::session::ControllerSource;
  using qarto::game::session::GameSession;
  const Shell& s = shell();
  struct Expected {
    std::string host;
    std::size_t entrants;
    std::size_t humans;
    std::size_t placed;  // entrants with an actor
  };
  // The attract arena places six of the nine computer snakes; the demo garden
  // puts computer snakes at its three snake markers; the played garden gives
  // the player its entrance and leaves two residents to the computer.
  const std::vector<Expected> hosts = {{"host.attract", 9, 0, 6}, {"host.demo.adventure", 9, 0, 3},
                                       {"host.play", 1, 1, 1},    {"host.wso", 6, 1, 6},
                                       {"host.chonk", 4, 1, 4},   {"host.nokia", 1, 1, 1}};
  for (const Expected& expected : hosts) {
    const SceneNode* host = s.named(expected.host);
    ASSERT_NE(host, nullptr) << expected.host;
    const auto path = qartore::assets::AssetPath::make(s.text(*host, "host.session"));
    ASSERT_TRUE(path);
    testing::internal::CaptureStderr();
    auto session = GameSession::from_asset(s.types, s.assets, *path, 46);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << expected.host;
    ASSERT_TRUE(session) << expected.host << ": " << session.error().debug();
    EXPECT_TRUE(session->world_node) << expected.host;
    EXPECT_NE(session->phase, qarto::game::session::SessionPhase::Over) << expected.host;
    EXPECT_EQ(session->entrants.size(), expected.entrants) << expected.host;
    std::size_t humans = 0;
    std::size_t placed = 0;
    for (const auto& entrant : session->entrants) {
      humans += entrant.source == ControllerSource::Human ? 1 : 0;
      placed += entrant.node && session->scene.node(*entrant.node) ? 1 : 0;
    }
    EXPECT_EQ(humans, expected.humans) << expected.host;
    EXPECT_EQ(placed, expected.placed) << expected.host;
    EXPECT_TRUE(session->scene.nodes_of_type(NodeTypeId("game.snake_spawn")).empty()) << expected.host;
  }
}

// Each host's game runs a minute of game time, frame by frame, without an
// error and without a word on standard error.
TEST(MainScene, EveryHostsSessionRunsAMinute) {
  const Shell& s = shell();
  for (const std::string_view name :
       {"host.attract", "host.demo.adventure", "host.play", "host.wso", "host.chonk", "host.nokia"}) {
    const auto path = qartore::assets::AssetPath::make(s.text(*s.named(name), "host.session"));
    ASSERT_TRUE(path);
    auto session = qarto::game::session::GameSession::from_asset(s.types, s.assets, *path, 46);
    ASSERT_TRUE(session) << name;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 60 * 60; ++frame) {
      const auto advanced = session->advance(s.types, *s.types.resources(), 1.0f / 60.0f);
      ASSERT_TRUE(advanced) << name << " frame " << frame << ": " << advanced.error().message();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
  }
}

// The shell builds on the document and starts where its attract loop
// begins, with the demo game queued to warm in the background.
TEST(MainScene, TheShellStartsOnTheAttractPage) {
  const Shell& s = shell();
  auto director = qarto::shell::Director::from_shell_asset(s.types, s.assets);
  ASSERT_TRUE(director) << director.error().message();
  EXPECT_EQ(director->page_name(director->top_page()), "shell.attract.full");
  std::vector<std::string> prewarm;
  for (const auto host : director->prewarm_queue) prewarm.push_back(director->node_name(host).value_or(""));
  EXPECT_EQ(prewarm, (std::vector<std::string>{"host.demo.adventure", "host.wso", "host.chonk", "host.nokia"}));
  EXPECT_FALSE(director->back_consumes());
}

// What a game page holds, counted under its world.
struct PageContents {
  int snake_slots = 0;
  int player_slots = 0;
  int chicken_slots = 0;
  int food = 0;
  int chicks = 0;
  int fence_rows = 0;  // tilers of a fence tile
  std::multiset<std::string> sprites;  // the sprite folders, "hedge-small", "fence", ...

  PageContents(const Shell& s, std::string_view page_name) {
    const auto page = s.scene.find_by_name(page_name);
    EXPECT_TRUE(page) << page_name;
    if (!page) return;
    for (const NodeId id : s.scene.descendants(*page)) {
      const SceneNode& node = *s.scene.node(id);
      const std::string type(node.node_type().as_str());
      if (type == "game.snake_spawn") {
        const bool chicken = s.text(node, "spawn.species") == "chicken";
        (chicken ? chicken_slots : snake_slots) += 1;
        if (!chicken && node.attr_bool(AttributeId("spawn.player_slot"), true)) ++player_slots;
      } else if (type == "food.node") {
        food += node.attr_string(AttributeId("contact.shape"), "none") == "bounds" ? 1 : 0;
      } else if (type == "chick.node") {
        ++chicks;
      } else if (type == "sprite.node") {
        const std::string path = s.text(node, "sprite.path");
        if (path.starts_with("sprites/")) sprites.insert(path.substr(8, path.find('/', 8) - 8));
      } else if (type == "effect.tiler") {
        const auto tile = s.scene.find_by_name(s.text(node, "effect.source"));
        if (tile && s.text(*s.scene.node(*tile), "sprite.path").starts_with("sprites/fence/")) ++fence_rows;
      }
    }
  }
};

TEST(MainScene, TheArenaHoldsSnakesFoodHedgesAndFences) {
  const PageContents level(shell(), "level");
  EXPECT_GE(level.snake_slots, 4);
  EXPECT_GE(level.food, 6);
  EXPECT_GE(level.sprites.count("hedge-small") + level.sprites.count("hedge-large"), 2u);
  EXPECT_EQ(level.fence_rows, 4);  // all the way round
}

TEST(MainScene, TheGardenHoldsAnEntranceResidentsFoodAndFarmLife) {
  const PageContents garden(shell(), "garden");
  EXPECT_EQ(garden.player_slots, 2);  // the start, and the way back in from the meadow
  EXPECT_GE(garden.snake_slots - garden.player_slots, 2);
  EXPECT_GE(garden.food, 6);
  EXPECT_GE(garden.chicken_slots, 2);
  EXPECT_GE(garden.chicks, 2);
  for (const std::string_view folder : {"water-trough", "sunflower", "poppy", "wooden-sign", "fence", "tree"}) {
    EXPECT_GE(garden.sprites.count(std::string(folder)), 1u) << folder;
  }
  const SceneNode* entrance = shell().named("garden.entrance");
  ASSERT_NE(entrance, nullptr);
  EXPECT_EQ(entrance->node_type(), NodeTypeId("game.snake_spawn"));
}

// The other arenas of the winner-stays-on rotation: snakes, food, fences and
// something to steer round, each page with its own look.
TEST(MainScene, TheFarmAndPaddockAreArenasOfTheirOwn) {
  const PageContents farm(shell(), "farm");
  EXPECT_GE(farm.snake_slots, 4);
  EXPECT_GE(farm.food, 4);
  for (const std::string_view folder : {"fence", "sunflower", "water-trough", "tree", "hedge-small"}) {
    EXPECT_GE(farm.sprites.count(std::string(folder)), 1u) << folder;
  }
  const PageContents paddock(shell(), "paddock");
  EXPECT_GE(paddock.snake_slots, 2);
  EXPECT_GE(paddock.food, 4);
  for (const std::string_view folder : {"fence", "water-trough", "bush"}) {
    EXPECT_GE(paddock.sprites.count(std::string(folder)), 1u) << folder;
  }
}

// Chonk snakes start at length 15 and width 2: each paddock slot has room for
// that body, two columns a cell, inside the fences (x 4..115, y 4..35) and
// clear of every other slot's body.
TEST(MainScene, EveryPaddockSlotHoldsAChonkSnake) {
  const Shell& s = shell();
  const auto page = s.scene.find_by_name("paddock");
  ASSERT_TRUE(page);
  std::set<std::pair<int, int>> taken;
  int slots = 0;
  for (const NodeId id : s.scene.descendants(*page)) {
    const SceneNode& node = *s.scene.node(id);
    if (node.node_type() != NodeTypeId("game.snake_spawn")) continue;
    ++slots;
    const std::string name = s.text(node, "node.name");
    EXPECT_EQ(node.attr_int(AttributeId("spawn.length"), 4), 15) << name;
    EXPECT_GE(node.attr_int(AttributeId("spawn.max_width"), 8), 2) << name;
    const auto at = *s.scene.global_position(id);
    const std::string facing = node.attr_string(AttributeId("spawn.direction"), "right");
    const int dx = facing == "right" ? -2 : facing == "left" ? 2 : 0;
    const int dy = facing == "down" ? -1 : facing == "up" ? 1 : 0;
    for (int i = 0; i < 15; ++i) {
      const int x = (at.x & ~1) + i * dx;
      const int y = at.y + i * dy;
      EXPECT_TRUE(x >= 4 && x + 3 < 116 && y >= 4 && y + 1 < 36) << name << " cell " << i;
      for (const auto& cell : {std::pair{x, y}, std::pair{x, y + 1}}) {
        EXPECT_TRUE(taken.insert(cell).second) << name << " overlaps at cell " << i;
      }
    }
  }
  EXPECT_GE(slots, 2);
}

TEST(MainScene, NokiaIsTheClassicGame) {
  const PageContents nokia(shell(), "nokia");
  EXPECT_EQ(nokia.snake_slots, 1);
  EXPECT_EQ(nokia.player_slots, 1);
  EXPECT_EQ(nokia.chicken_slots, 0);
  const SceneNode* start = shell().named("nokia.start");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->attr_int(AttributeId("spawn.max_width"), 8), 1);
  // One pellet at a time, inside the walls.
  const SceneNode* feeder = shell().named("nokia.feeder");
  ASSERT_NE(feeder, nullptr);
  EXPECT_EQ(feeder->attr_int(AttributeId("spawner.max_active"), 0), 1);
  // Four solid walls close the screen on every side.
  int walls = 0;
  for (const std::string_view side : {"top", "bottom", "left", "right"}) {
    const SceneNode* wall = shell().named("nokia.wall." + std::string(side));
    ASSERT_NE(wall, nullptr) << side;
    EXPECT_TRUE(wall->attr_bool(AttributeId("contact.solid"), false)) << side;
    ++walls;
  }
  EXPECT_EQ(walls, 4);
}

// Each demo card runs its mode's session, shows its host live and has the
// static it shows when locked, switched off as authored.
TEST(MainScene, EveryDemoCardShowsItsHostAndHasItsStatic) {
  const Shell& s = shell();
  struct Card {
    std::string_view mode;
    std::string_view session;
    std::string_view unlock;
  };
  for (const Card& card : {Card{"wso", "game/wso_session.json", "mode.wso"},
                           Card{"chonk", "game/chonk_session.json", "mode.chonk"},
                           Card{"nokia", "game/nokia_session.json", "mode.nokia"}}) {
    const std::string name = "modes." + std::string(card.mode);
    const SceneNode* node = s.named(name);
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->node_type(), NodeTypeId("gui.carousel_card")) << name;
    EXPECT_EQ(s.text(*node, "gui.action"), "mode:" + std::string(card.session)) << name;
    EXPECT_EQ(s.text(*node, "gui.unlock"), card.unlock) << name;
    const SceneNode* view = s.named(name + ".viewport");
    ASSERT_NE(view, nullptr) << name;
    EXPECT_EQ(view->node_type(), NodeTypeId("gui.viewport")) << name;
    const std::string host = "host." + std::string(card.mode);
    EXPECT_EQ(s.text(*view, "gui.viewport_source"), host) << name;
    EXPECT_EQ(s.text(*s.named(host), "host.session"), card.session) << name;
    const SceneNode* snow = s.named(name + ".static");
    ASSERT_NE(snow, nullptr) << name;
    EXPECT_EQ(snow->node_type(), NodeTypeId("effect.static")) << name;
    EXPECT_FALSE(snow->attr_bool(AttributeId("effect.active"), true)) << name;
    const auto rows = words(s.text(*s.named("shell.modes"), "page.rows"));
    EXPECT_NE(std::ranges::find(rows, name), rows.end()) << name;
  }
}

// A game page as a game starts it: the page's children under a new root;
// its world then runs on its own (no cast: markers stay markers).
TEST(MainScene, GamePagesRunHalfAMinuteWithNothingReported) {
  const auto document = qartore::scene::SerializedScene::from_json_text(read(kDocument));
  ASSERT_TRUE(document);
  const auto types = registry();
  for (const std::string_view name : {"level", "garden", "meadow", "lane", "farm", "paddock", "nokia", "roadtest"}) {
    const auto page = std::ranges::find_if(document->root.children, [&](const qartore::scene::SerializedNode& node) {
      const auto found = node.attributes.find(AttributeId("node.name"));
      return found != node.attributes.end() && found->second.get_if<std::string>() &&
             *found->second.get_if<std::string>() == name;
    });
    ASSERT_NE(page, document->root.children.end()) << name;
    auto scene = qartore::scene::from_serialized(
        types, qartore::scene::SerializedScene{qartore::scene::SerializedNode(NodeTypeId("scene.root"))});
    ASSERT_TRUE(scene);
    std::optional<NodeId> world;
    for (const auto& child : page->children) {
      const auto added = qartore::scene::add_serialized_child(*scene, types, scene->root(), child);
      ASSERT_TRUE(added) << added.error().message();
      if (child.node_type == qarto::simulation::world_type()) world = *added;
    }
    ASSERT_TRUE(world) << name;
    const std::size_t food_at_start = scene->nodes_of_type(NodeTypeId("food.node")).size();
    auto runtime = qarto::simulation::WorldRuntime::with_seed(46);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 120; ++frame) {
      const auto advanced = runtime.advance(*scene, types, *world, 0.25f);
      ASSERT_TRUE(advanced) << name << " frame " << frame << ": " << advanced.error().message();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    // The orchard keeps food coming; nothing eats it here.
    EXPECT_GT(scene->nodes_of_type(NodeTypeId("food.node")).size(), food_at_start) << name;
  }
}

}  // namespace
