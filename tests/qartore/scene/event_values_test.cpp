// Scene event and command values: keys from input codes, the order and debug
// forms of the event kinds, the carried game payload, command errors with
// their texts, and the runtime record.
#include <gtest/gtest.h>

#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/payload.hpp"
#include "qartore/scene/runtime.hpp"

namespace probe {

// A stand-in for the game's payload, with its own debug form.
struct Bump {
  int strength = 0;
  // Compares by value. The payload test relies on this when it expects two separately made
  // payloads with strength 3 to be equal.
  friend bool operator==(const Bump&, const Bump&) = default;
};
// Stands in Bump's own namespace, where argument-dependent lookup can find it. The Game row in the
// debug table expects its output inside the event's own form.
qartore::core::DebugRepr debug_repr(const Bump& b) {
  return qartore::core::DebugRepr::record("Bump", {qartore::core::debug_field("strength", b.strength)});
}

}  // namespace probe

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeError;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::debug;
using qartore::core::EventId;
using qartore::core::NodeId;
using qartore::input::KeyCode;
using qartore::input::KeyName;

TEST(SceneKey, FromInputKeyCodes) {
  EXPECT_EQ(Key::from_code(KeyCode::character(U'a')), Key::character("a"));
  // Characters are stored as UTF-8 text: U+00E9 becomes the two bytes C3 A9, and U+20AC below
  // becomes the three bytes E2 82 AC.
  EXPECT_EQ(Key::from_code(KeyCode::character(0xE9)).value, Key::character("\xC3\xA9").value);
  EXPECT_EQ(Key::from_code(KeyCode::character(0x20AC)), Key::character("\xE2\x82\xAC"));
  // Named keys become lower-case text with underscores, and function keys become "f" and their
  // number, so function(3) gives "f3".
  EXPECT_EQ(Key::from_code(KeyCode::named(KeyName::Code::PageUp)), Key::named("page_up"));
  EXPECT_EQ(Key::from_code(KeyCode::named(KeyName::function(3))), Key::named("f3"));
  // name() returns a pointer that is null for character keys, hence the check before it is
  // dereferenced.
  ASSERT_NE(Key::named("enter").name(), nullptr);
  EXPECT_EQ(*Key::named("enter").name(), "enter");
  EXPECT_EQ(Key::character("x").name(), nullptr);
}

// The position of a row is part of the test: the eleven rows must match variant indices 0 to 10. A
// new kind needs its row at the matching place, and inserting one in the middle shifts every later
// index.
TEST(SceneEventKind, KindsInOrderWithTheirDebugForms) {
  const struct {
    SceneEventKind kind;
    const char* debug;
  } cases[] = {
      {SceneEventKind::Pointer{{1, 2}, {0, -1}, PointerPhase::Scroll, PointerButton::Primary, {}},
       "Pointer { position: Vec2i { x: 1, y: 2 }, scroll: Vec2i { x: 0, y: -1 }, phase: Scroll, button: Primary, "
       "modifiers: EventModifiers { ctrl: false, shift: false, alt: false } }"},
      {SceneEventKind::Key{Key::named("left"), {true, false, false}, KeyPhase::Release},
       "Key { key: Named(\"left\"), modifiers: EventModifiers { ctrl: true, shift: false, alt: false }, phase: "
       "Release }"},
      {SceneEventKind::Text{"hi"}, "Text(\"hi\")"},
      {SceneEventKind::TextEdit{{"ab", 2, 0, std::nullopt}},
       "TextEdit(TextState { text: \"ab\", caret: 2, selection_anchor: 0, composition: None })"},
      {SceneEventKind::Flag{true}, "Flag(true)"},
      {SceneEventKind::Message{"m"}, "Message(\"m\")"},
      {SceneEventKind::Action{"start", -1}, "Action { action: \"start\", index: -1 }"},
      {SceneEventKind::ValueChanged{"volume", AttributeValue(std::int32_t{7})},
       "ValueChanged { action: \"volume\", value: Int(7) }"},
      {SceneEventKind::Submit{"name"}, "Submit(\"name\")"},
      {SceneEventKind::LifecycleState{"death"}, "LifecycleState(\"death\")"},
      {SceneEventKind::game(EventPayload::make(probe::Bump{2})), "Game(Bump { strength: 2 })"},
  };
  std::size_t index = 0;
  for (const auto& c : cases) {
    // The index is advanced inside the check, exactly once per row, so this line must stay a
    // single check per case.
    EXPECT_EQ(c.kind.index(), index++) << c.debug;
    EXPECT_EQ(debug(c.kind), c.debug);
  }
  // The event's form embeds the kind's own form unchanged, followed by the id and the target.
  const SceneEvent event{SceneEventKind::Submit{"x"}, EventId{4}, NodeId{9}};
  EXPECT_EQ(debug(event), "SceneEvent { kind: Submit(\"x\"), id: EventId(4), target: NodeId(9) }");
}

TEST(EventPayload, HoldsOneValueSharedByCopies) {
  const EventPayload payload = EventPayload::make(probe::Bump{3});
  ASSERT_NE(payload.get<probe::Bump>(), nullptr);
  EXPECT_EQ(payload.get<probe::Bump>()->strength, 3);
  // Asking for a type other than the stored one gives null, not a conversion, so callers have to
  // test the pointer.
  EXPECT_EQ(payload.get<int>(), nullptr);

  EventPayload copy = payload;
  // Compares addresses, not values: the copy refers to the same Bump object.
  EXPECT_EQ(copy.get<probe::Bump>(), payload.get<probe::Bump>());
  EventPayload moved = std::move(copy);
  EXPECT_EQ(copy.get<probe::Bump>()->strength, 3);  // a moved-from payload still holds its value
  EXPECT_EQ(moved, payload);

  // A separately made payload is a different object, yet it compares equal because equality looks
  // at the held value. The int 3 below is unequal although the number matches, since the types
  // differ.
  EXPECT_EQ(EventPayload::make(probe::Bump{3}), payload);
  EXPECT_NE(EventPayload::make(probe::Bump{4}), payload);
  EXPECT_NE(EventPayload::make(3), payload);
  // The event kind is a temporary, so the pointer it gives is used within the same expression.
  EXPECT_EQ(SceneEventKind::game(payload).game_payload<probe::Bump>()->strength, 3);
  // For a kind other than Game the result is null, whatever type is asked for.
  EXPECT_EQ(SceneEventKind(SceneEventKind::Text{"x"}).game_payload<probe::Bump>(), nullptr);
}

TEST(SceneCommand, VariantsInOrderAndWhichNeedTheRegistry) {
  const NodeId n{2};
  const AttributeId id("a.b");
  const SceneCommand commands[] = {
      SceneCommand::AddTypedNode{n, qartore::attributes::NodeTypeId("scene.node"), {}},
      SceneCommand::AddSerializedChild{n, {}},
      SceneCommand::SetAttribute{n, id, AttributeValue(true)},
      SceneCommand::SetNodeType{n, qartore::attributes::NodeTypeId("scene.node")},
      SceneCommand::SetHidden{n, true},
      SceneCommand::AddInt{n, id, -3},
      SceneCommand::Move{n, {1.0f, 0.0f, 0.5f}},
      SceneCommand::Reparent{n, NodeId{1}, 0},
      SceneCommand::EmitEvent{SceneEventKind::Flag{false}, n},
      SceneCommand::RemoveSubtree{n},
  };
  // The array lists the ten commands in variant order, and both checks depend on it. Index 1 is
  // AddSerializedChild and index 3 is SetNodeType. AddTypedNode at index 0 also names a node type
  // but needs no registry.
  for (std::size_t i = 0; i < std::size(commands); ++i) {
    EXPECT_EQ(commands[i].index(), i);
    EXPECT_EQ(commands[i].requires_registry(), i == 1 || i == 3) << debug(commands[i]);
  }
  // Index 6 is Move and index 8 is EmitEvent, so these lines have to follow any change in the
  // array's order.
  EXPECT_EQ(debug(commands[6]), "Move { node: NodeId(2), delta: Vec3f { x: 1.0, y: 0.0, z: 0.5 } }");
  EXPECT_EQ(debug(commands[8]), "EmitEvent { kind: Flag(false), target: NodeId(2) }");
}

TEST(CommandError, ConversionAndTexts) {
  const AttributeError unknown = AttributeError::unknown_attribute(AttributeId("snake.length"));
  // An attribute error is taken out of its SceneError and becomes CommandError::Attribute, so
  // callers can match it directly. Other scene errors, such as the missing node below, stay
  // wrapped as CommandError::Scene.
  const CommandError from_attribute = CommandError::from(SceneError::attribute(unknown));
  ASSERT_TRUE(from_attribute.is<CommandError::Attribute>());
  EXPECT_EQ(from_attribute.get_if<CommandError::Attribute>()->error, unknown);
  EXPECT_EQ(from_attribute.message(), unknown.message());

  const CommandError missing = CommandError::from(SceneError::missing_node(NodeId{5}));
  ASSERT_TRUE(missing.is<CommandError::Scene>());
  EXPECT_EQ(missing.message(), "missing scene node: NodeId(5)");
  // The debug form shows the wrapping, while message() passes on the inner text without a prefix.
  EXPECT_EQ(missing.debug(), "Scene(MissingNode(NodeId(5)))");

  EXPECT_EQ(CommandError::requires_type_registry().message(), "command requires a type registry");
  EXPECT_EQ(CommandError::unresolved_move(NodeId{5}).message(), "cannot resolve move for node NodeId(5)");
  EXPECT_EQ(CommandError::unresolved_move(NodeId{5}).debug(), "UnresolvedMove(NodeId(5))");
}

TEST(SceneRuntime, EventIdsAndTheDrainCap) {
  SceneRuntime runtime;
  // Ids start at 1. Taking one returns the current value and then advances, so after two calls the
  // next id is 3.
  EXPECT_EQ(runtime.take_event_id(), EventId{1});
  EXPECT_EQ(runtime.take_event_id(), EventId{2});
  EXPECT_EQ(runtime.next_event_id, EventId{3});
  // A cap of 0 is raised to 1, so a drain can still handle an event; larger values such as 1024
  // are kept as given.
  runtime.set_max_events_per_drain(0);
  EXPECT_EQ(runtime.max_events_per_drain, 1u);
  runtime.set_max_events_per_drain(1024);
  EXPECT_EQ(runtime.max_events_per_drain, 1024u);
}

}  // namespace
