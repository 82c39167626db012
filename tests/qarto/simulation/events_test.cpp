// The world's event hooks, through the scene's dispatch: direction keys for
// bodies and snakes, the hiss, and what stays unanswered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/scene/event.hpp"
#include "qarto/simulation/events.hpp"
#include "qartore/scene/apply.hpp"
#include "world_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::scene::EventResponse;
using qartore::scene::Key;
using qartore::scene::KeyPhase;
using qartore::scene::NodeTypeRegistration;
using qartore::scene::SceneCommand;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;
using qartore::scene::SceneNode;
namespace game_event = qarto::scene::game_event;

// A type that exists just for this test. Its counter attribute gives the listener something
// visible to change when an event gets to it.
const NodeTypeId listener_type{"test.listener"};
const AttributeId heard_id{"test.heard"};

// An ancestor that answers everything, to show whether the walk reached it.
EventResponse listener_hook(const SceneNode& node, const SceneEvent&) {
  // The returned true ends the walk here, and the counter command is the trace it leaves in the
  // outcome.
  return {{SceneCommand::AddInt{node.id(), heard_id, 1}}, true};
}

// Places a snake and a body under the listener, so an event that either of them leaves unhandled
// climbs to it.
struct Fixture : world_test::WorldScene {
  NodeId listener, snake, body;
  Fixture() {
    // The type has to be registered, with its handler attached, before a node of it is added
    // below.
    auto listening = NodeTypeRegistration(listener_type, "listener")
                         .with_attributes({{heard_id, "heard", qartore::attributes::KindIndex::Int,
                                            AttributeValue(std::int32_t{0}), {}, 0}});
    listening.event_handler = listener_hook;
    // The registration is moved from and must not be used afterwards. The check is a non-fatal one
    // because the fatal kind cannot be used in a constructor.
    EXPECT_TRUE(registry.register_type(std::move(listening)));
    listener = add(scene.root(), listener_type);
    snake = add(listener, snake_type());
    body = add(listener, body_type());
  }
};

// Builds a named key, as opposed to a typed character; the two are told apart even when the text
// looks like a direction.
SceneEventKind key(std::string name, KeyPhase phase = KeyPhase::Press) {
  return SceneEventKind::Key{Key::named(std::move(name)), {}, phase};
}

SceneCommand set(NodeId node, const AttributeId& id, AttributeValue value) {
  return SceneCommand::SetAttribute{node, id, std::move(value)};
}

SceneCommand emit(NodeId node, qarto::scene::GameEvent event) {
  return SceneCommand::EmitEvent{qarto::scene::scene_event_kind(std::move(event)), node};
}

// Sends each event through the scene's dispatch and compares the complete commands. The listener's
// counter in a row means the target let the event pass; its absence means the target kept it.
TEST(WorldEventHooks, DispatchTable) {
  // This instance just supplies ids for the table. The rows run in fresh scenes, and the ids fit
  // those because each Fixture adds its nodes in the same sequence.
  Fixture f;
  const NodeId snake = f.snake, body = f.body;
  const SceneCommand heard = SceneCommand::AddInt{f.listener, heard_id, 1};
  const auto direction = [](const char* word) { return AttributeValue::string(word); };
  const struct {
    const char* name;
    NodeId target;
    // A null pointer and an empty string differ: the first leaves the registered state alone, the
    // second stores "", which counts as not alive.
    const char* actor_state;  // nullptr: as registered
    SceneEventKind kind;
    // True in each row, because the listener handles whatever gets that far. Which node answered
    // can therefore be read from the commands alone. A hiss shows both: the snake adds a sound and
    // a mouth effect but stays unhandled, so the listener's command follows. A turn the snake
    // refuses is still handled, with an empty list.
    bool handled;
    std::vector<SceneCommand> commands;
  } cases[] = {
      {"snake takes a turn", snake, nullptr, key("up"), true, {set(snake, attr_snake_pending_direction(), direction("up"))}},
      {"snake ignores its own way", snake, nullptr, key("right"), true, {}},
      {"snake ignores a reversal", snake, nullptr, key("left"), true, {}},
      {"a repeat is a press", snake, nullptr, key("down", KeyPhase::Repeat), true,
       {set(snake, attr_snake_pending_direction(), direction("down"))}},
      {"release goes on up", snake, nullptr, key("up", KeyPhase::Release), true, {heard}},
      {"key names are exact", snake, nullptr, key("Up"), true, {heard}},
      {"character keys are not directions", snake, nullptr, SceneEventKind::Key{Key::character("u"), {}, KeyPhase::Press},
       true, {heard}},
      {"hiss answered, still unhandled", snake, nullptr, qarto::scene::scene_event_kind(game_event::Hiss{}), true,
       {emit(snake, game_event::SoundRequest{"audio/sfx/hiss.ogg", 1.0f, 1.0f}), emit(snake, game_event::MouthEffect{}),
        heard}},
      {"other game events go on up", snake, nullptr, qarto::scene::scene_event_kind(game_event::MouthEffect{}), true,
       {heard}},
      {"a dying snake hears no hiss", snake, "dying", qarto::scene::scene_event_kind(game_event::Hiss{}), true, {heard}},
      {"a dying snake takes no turn", snake, "dying", key("up"), true, {heard}},
      {"any other state is not alive", snake, "", key("up"), true, {heard}},
      {"body steers", body, nullptr, key("left"), true, {set(body, attr_sim_velocity(), AttributeValue(Vec3f{-8, 0, 0}))}},
      {"body steers down", body, nullptr, key("down"), true, {set(body, attr_sim_velocity(), AttributeValue(Vec3f{0, 8, 0}))}},
      {"body stops on release", body, nullptr, key("right", KeyPhase::Release), true,
       {set(body, attr_sim_velocity(), AttributeValue(Vec3f{}))}},
      {"body ignores other keys", body, nullptr, key("enter"), true, {heard}},
      {"body ignores text", body, nullptr, SceneEventKind::Text{"up"}, true, {heard}},
  };
  for (const auto& c : cases) {
    // A new scene for each row, so a state such as "dying" cannot leak into the next one.
    Fixture scene;
    if (c.actor_state) scene.set(c.target, attr_actor_state(), AttributeValue::string(c.actor_state));
    const SceneEvent event{c.kind, qartore::core::EventId{1}, c.target};
    const auto outcome = qartore::scene::dispatch_registered_event(scene.scene, scene.registry, event);
    // Fatal, since the outcome is dereferenced right after.
    ASSERT_TRUE(outcome) << c.name;
    EXPECT_EQ(outcome->handled, c.handled) << c.name;
    EXPECT_EQ(outcome->commands, c.commands) << c.name;
  }
}

// A missing state is treated as alive, in contrast to an empty one, which the table above shows is
// not.
TEST(WorldEventHooks, SnakeWithoutStateAnswersAsALivingOne) {
  world_test::WorldScene w;
  // A node of the snake type made without its specs holds no actor state.
  const NodeId bare = w.scene.add_typed_node(w.scene.root(), snake_type(), {}, {}, {}).value();
  const SceneEvent event{key("up"), qartore::core::EventId{1}, bare};
  // Calls the snake's hook directly, so the result is its own answer without any walk up the tree.
  const auto response = handle_snake_event(w.node(bare), event);
  EXPECT_TRUE(response.handled);
  EXPECT_EQ(response.commands,
            std::vector<SceneCommand>{set(bare, attr_snake_pending_direction(), AttributeValue::string("up"))});
}

// A snake may queue a turn to either side, but neither its present heading nor the reverse.
// Without a stored heading it counts as facing right, so both Left and Right are refused.
TEST(WorldEventHooks, SnakeCanQueueDirection) {
  const struct {
    const char* heading;  // nullptr: no node.direction stored
    Direction2 wanted;
    bool allowed;
  } cases[] = {
      {nullptr, Direction2::Left, false}, {nullptr, Direction2::Up, true},   {nullptr, Direction2::Right, false},
      {"up", Direction2::Down, false},    {"up", Direction2::Left, true},    {"down", Direction2::Right, true},
      {"left", Direction2::Right, false}, {"left", Direction2::Down, true},  {"sideways", Direction2::Up, true},
  };
  // A new world per row keeps the heading truly unset in the rows that need it.
  for (const auto& c : cases) {
    world_test::WorldScene fresh;
    const NodeId id = fresh.add(fresh.scene.root(), snake_type());
    if (c.heading) fresh.set(id, qartore::scene::attr_node_direction(), AttributeValue::string(c.heading));
    EXPECT_EQ(snake_can_queue_direction(fresh.node(id), c.wanted), c.allowed)
        << (c.heading ? c.heading : "unset") << " " << static_cast<int>(c.wanted);
  }
}

}  // namespace
