// The game's node types: the marker and popup pictures as whole frames, the
// registration order and its refusal of a second run, and host configs.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qarto/game/host.hpp"
#include "qarto/game/node_types.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace qarto::game {
namespace {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec3i;
using qartore::render::frame_rows;
using qartore::scene::SceneNode;

using Attrs = std::vector<std::pair<qartore::attributes::AttributeId, AttributeValue>>;

// Builds a node without a scene or registry: the ids 2 and 1 merely stand for a node and its
// parent. The box starts at the origin and may be 0 wide or high. Attributes go through
// set_attribute, and a refused one is reported by its id, so a test cannot silently draw with a
// default instead.
SceneNode node_of(const NodeTypeId& type, std::vector<qartore::attributes::AttributeSpec> specs, int width,
                  int height, const Attrs& attrs) {
  SceneNode node = SceneNode::base(NodeId{2}, NodeId{1}, type, Vec3i{}, Box3i{Vec3i{}, {width, height, 1}},
                                   std::move(specs));
  for (const auto& [id, value] : attrs) EXPECT_TRUE(node.set_attribute(id, value).has_value()) << id.as_str();
  return node;
}

// The buffer is copied out because the layer request is a parameter and is gone once the call
// returns.
qartore::render::Buffer drawn(std::optional<qartore::renderer::LayerRequest> layer) {
  EXPECT_TRUE(layer.has_value());
  return *layer->buffer;
}

AttributeValue text(std::string value) { return AttributeValue::string(std::move(value)); }

TEST(SnakeSpawnPicture, ArrowOrChickenOnItsSlotColour) {
  const std::string navy = "0,0,128";
  const std::string grey = "128,128,128";
  struct Case {
    std::string name;
    int width, height;
    Attrs attrs;
    std::vector<std::string> frame;
    std::string background;
  };
  // Direction decides the arrow, and any text other than left, up or down gives the right arrow.
  // The chicken species wins over direction: with "up" the picture is C, not ^. The background is
  // navy unless the player slot is switched off, which makes it grey. A box of 0 by 0 still yields
  // one cell.
  const std::vector<Case> cases = {
      {"left, 1 by 1", 1, 1, {{attr_spawn_direction(), text("left")}}, {"<"}, navy},
      {"defaults", 3, 2, {}, {">..", "..."}, navy},
      {"down", 1, 1, {{attr_spawn_direction(), text("down")}}, {"v"}, navy},
      {"up", 1, 1, {{attr_spawn_direction(), text("up")}}, {"^"}, navy},
      {"other text", 1, 1, {{attr_spawn_direction(), text("north")}}, {">"}, navy},
      {"chicken", 2, 1, {{attr_spawn_direction(), text("up")}, {attr_spawn_species(), text("chicken")}}, {"C."}, navy},
      {"no player", 1, 1, {{attr_spawn_species(), text("chicken")}, {attr_spawn_player_slot(), AttributeValue(false)}},
       {"C"}, grey},
      {"0 by 0", 0, 0, {}, {">"}, navy},
  };
  for (const Case& c : cases) {
    const SceneNode node = node_of(snake_spawn_type(), snake_spawn_attributes(), c.width, c.height, c.attrs);
    const auto buffer = drawn(render_snake_spawn(node, {}));
    EXPECT_EQ(frame_rows(buffer), c.frame) << c.name;
    // The picture marks only the first cell; the rest of the box stays blank.
    const auto& cell = buffer.row(0)[0];
    EXPECT_EQ(cell.fg, (qartore::render::Color{255, 255, 255})) << c.name;
    EXPECT_EQ(qartore::render::color_text(cell.bg), c.background) << c.name;
    // The neighbour must have no background. In a frame one column wide there is no neighbour, so
    // the check compares two empty values and passes.
    EXPECT_EQ(buffer.row(0).size() > 1 ? buffer.row(0)[1].bg : std::nullopt, std::nullopt) << c.name;
  }
}

TEST(ScorePopupPicture, CentredBoldText) {
  struct Case {
    std::string name;
    int width, height;
    Attrs attrs;
    std::vector<std::string> frame;
  };
  // The start is half of the spare room, rounded down. "+10" in 7 by 3 starts at column (7 - 3) /
  // 2 = 2 on row (3 - 1) / 2 = 1, and "+1" in 4 by 2 at column 1 on row 0. Text that is too long
  // starts at column 0 and loses its end: "+1000000" has 8 characters, so the last 0 is cut.
  // Facing down also reverses the order of the characters within the same columns.
  const std::vector<Case> cases = {
      {"+10 in 7 by 3", 7, 3, {{attr_score_popup_text(), text("+10")}}, {".......", "..+10..", "......."}},
      {"too long", 7, 1, {{attr_score_popup_text(), text("+1000000")}}, {"+100000"}},
      {"default text", 4, 2, {}, {"....", ".+1."}},
      {"facing down", 5, 1, {{attr_score_popup_text(), text("+1")}, {qartore::scene::attr_node_direction(), text("down")}},
       {".\u0196+.."}},  // the "1" turned by a half turn
      {"facing up", 5, 1, {{attr_score_popup_text(), text("+1")}, {qartore::scene::attr_node_direction(), text("up")}},
       {".+1.."}},
  };
  for (const Case& c : cases) {
    const SceneNode node = node_of(score_popup_type(), score_popup_attributes(), c.width, c.height, c.attrs);
    const auto buffer = drawn(render_score_popup(node, {}));
    EXPECT_EQ(frame_rows(buffer), c.frame) << c.name;
  }

  // No attributes are set here, so these are the defaults: white and bold with no background of
  // its own.
  const SceneNode plain = node_of(score_popup_type(), score_popup_attributes(), 2, 1, {});
  const auto white = drawn(render_score_popup(plain, {}));
  EXPECT_EQ(white.row(0)[0].fg, (qartore::render::Color{255, 255, 255}));
  EXPECT_TRUE(white.row(0)[0].modifier.contains(qartore::render::Modifier::BOLD));
  EXPECT_EQ(white.row(0)[0].bg, std::nullopt);

  // Setting the colour replaces only the default foreground, which is read from the first
  // character; a box of 2 by 1 is filled exactly by "+1".
  const SceneNode red = node_of(score_popup_type(), score_popup_attributes(), 2, 1,
                                {{attr_score_popup_fg(), AttributeValue(qartore::render::Color{200, 0, 0})}});
  EXPECT_EQ(drawn(render_score_popup(red, {})).row(0)[0].fg, (qartore::render::Color{200, 0, 0}));
}

TEST(ScorePopupPicture, AgeingLeavesItsLookAndItsTextDoesNot) {
  auto registry = qarto::scene::core_registry_without_resources();
  ASSERT_TRUE(registry.has_value());
  ASSERT_TRUE(register_game_types(*registry).has_value());
  // The type is taken from a registry because its specs there include the lifecycle attributes,
  // and lifecycle.age is one of the cases.
  const auto* popup = registry->node_type(score_popup_type());
  ASSERT_NE(popup, nullptr);
  const struct {
    const char* name;
    qartore::attributes::AttributeId attribute;
    AttributeValue value;
    bool shown;
  } cases[] = {
      {"its age", qarto::simulation::attr_lifecycle_age(), AttributeValue(0.25f), false},
      {"its text", attr_score_popup_text(), text("+5"), true},
      {"its colour", attr_score_popup_fg(), AttributeValue(qartore::render::Color{200, 0, 0}), true},
  };
  for (const auto& c : cases) {
    // A new node for each case keeps an earlier change out of the comparison, so the versions can
    // differ only through the one attribute set below.
    SceneNode node = node_of(score_popup_type(), popup->specs, 3, 1, {});
    const std::uint64_t before = qartore::scene::look_version(popup, node);
    ASSERT_TRUE(node.set_attribute(c.attribute, c.value).has_value()) << c.name;
    // An equal version says that the picture need not change. The age must leave it equal, while
    // text and colour must alter it.
    EXPECT_EQ(qartore::scene::look_version(popup, node) != before, c.shown) << c.name;
  }
}

TEST(GameTypes, RegisterAfterTheSimulationAndOnlyOnce) {
  auto registry = qarto::scene::core_registry_without_resources();
  ASSERT_TRUE(registry.has_value());
  ASSERT_TRUE(register_game_types(*registry).has_value());
  const auto* spawn = registry->node_type(snake_spawn_type());
  const auto* popup = registry->node_type(score_popup_type());
  const auto* host = registry->node_type(host_type());
  ASSERT_NE(spawn, nullptr);
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(host, nullptr);
  // This type is none of the three above. Finding it shows that registering the game's types
  // brings in the simulation's types too, so a caller does not register those separately.
  EXPECT_NE(registry->node_type(qartore::attributes::NodeTypeId("snake.node")), nullptr);
  EXPECT_EQ(spawn->label, "snake spawn");
  EXPECT_EQ(popup->label, "score popup");
  EXPECT_EQ(host->label, "game host");
  // The render functions are compared by address. The host has none, so it is a node type without
  // a picture.
  EXPECT_EQ(spawn->render, &render_snake_spawn);
  EXPECT_EQ(popup->render, &render_score_popup);
  EXPECT_EQ(host->render, nullptr);

  std::vector<std::string> ids;
  for (const auto& spec : popup->specs) ids.emplace_back(spec.id.as_str());
  // The popup's own attributes come first and the lifecycle ones follow. Code that reads specs by
  // position depends on this order.
  EXPECT_EQ(ids, (std::vector<std::string>{"score_popup.text", "score_popup.fg", "lifecycle.enabled", "lifecycle.age",
                                           "lifecycle.duration", "lifecycle.remove_on_finished", "lifecycle.state"}));
  // Only the age is marked as runtime state, which fits the test above, where it alone leaves the
  // look unchanged.
  for (const auto& spec : popup->specs) EXPECT_EQ(spec.runtime_state, spec.id.as_str() == "lifecycle.age" ? 1 : 0);
  ids.clear();
  for (const auto& spec : spawn->specs) ids.emplace_back(spec.id.as_str());
  EXPECT_EQ(ids, (std::vector<std::string>{"spawn.direction", "spawn.length", "spawn.ready_delay", "spawn.max_width",
                                           "spawn.player_slot", "spawn.species"}));

  // Version and type count are noted before the second attempt, so that the checks at the end can
  // show that the refusal left the registry as it was.
  const auto revision = registry->version();
  const auto count = registry->types().size();
  auto again = register_game_types(*registry);
  ASSERT_FALSE(again.has_value());
  // get_if gives null for any other kind of error, so a refusal for a different reason fails here.
  const auto* duplicate = again.error().get_if<qartore::scene::SceneError::DuplicateNodeType>();
  ASSERT_NE(duplicate, nullptr);
  // The first type the simulation registers is the one refused.
  qartore::scene::TypeRegistry probe;
  // The probe starts without any types and receives only the simulation's. If the refused type is
  // found in it, the second run stopped at the simulation's types, before it reached the game's
  // own.
  ASSERT_TRUE(simulation::register_simulation_types(probe).has_value());
  EXPECT_NE(probe.node_type(duplicate->node_type), nullptr);
  EXPECT_EQ(registry->types().size(), count);
  EXPECT_EQ(registry->version(), revision);
}

TEST(HostConfig, ReadsEachFieldOrItsFallback) {
  struct Case {
    std::string name;
    Attrs attrs;
    HostConfig config;
  };
  // HostConfig{} is the expected result wherever a value is missing or not accepted. The
  // controllers text must be exactly "human": a capital letter or an added s reads as the default.
  // A warm value of -2.5 or NaN is not clamped or passed on but gives the default as well.
  const std::vector<Case> cases = {
      {"nothing stored", {}, HostConfig{}},
      {"everything",
       {{attr_host_session(), text("game/play_session.json")},
        {attr_host_controllers(), text("human")},
        {attr_host_loop(), AttributeValue(true)},
        {attr_host_muted(), AttributeValue(true)},
        {attr_host_warm(), AttributeValue(1.5f)},
        {attr_host_prewarm(), AttributeValue(true)}},
       HostConfig{"game/play_session.json", true, true, true, 1.5f, true}},
      {"negative warm", {{attr_host_warm(), AttributeValue(-2.5f)}}, HostConfig{}},
      {"NaN warm", {{attr_host_warm(), AttributeValue(std::numeric_limits<float>::quiet_NaN())}}, HostConfig{}},
      {"capitalised human", {{attr_host_controllers(), text("Human")}}, HostConfig{}},
      {"humans", {{attr_host_controllers(), text("humans")}}, HostConfig{}},
  };
  for (const Case& c : cases) {
    // node_of expects each attribute to be stored, so the negative and NaN values really are on
    // the node, and it is host_config that turns them down when reading.
    const SceneNode node = node_of(host_type(), host_attributes(), 1, 1, c.attrs);
    EXPECT_EQ(host_config(node), c.config) << c.name;
  }
  // A node that does not carry the attributes (an integer warm cannot be
  // stored under the float declaration) reads the fallbacks.
  const SceneNode bare = SceneNode::base(NodeId{2}, NodeId{1}, host_type(), Vec3i{}, Box3i{}, {});
  EXPECT_EQ(host_config(bare), HostConfig{});
}

}  // namespace
}  // namespace qarto::game
