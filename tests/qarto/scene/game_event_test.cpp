// The game's event payload: the direction code, debug forms, the trip through
// the engine's event kind, and the JSON reader with its messages.
#include <gtest/gtest.h>

#include "qarto/scene/event.hpp"
#include "qartore/json/read.hpp"

namespace {

using namespace qarto::scene;
using qartore::core::debug;
using qartore::core::Vec2f;

// Hands the game's reader to the engine's text entry point, so the cases below cover the parsing
// of the text as well as the reading of the event.
qartore::json::Result<GameEvent> read(std::string_view text) {
  return qartore::json::read_text<GameEvent>(text, read_game_event);
}

// The axis with the larger size decides, and its sign picks the code: 0 for positive y, 1 for
// negative y, 2 for positive x, 3 for negative x. So {2, -3} gives 1. On a tie x wins, as {3, 3}
// and {0.5, -0.5} both give 2. No movement gives 255, and a negative zero counts as none.
TEST(GameEvent, DirectionCodeOfAVelocity) {
  const struct {
    Vec2f velocity;
    std::uint8_t code;
  } cases[] = {{{3, 3}, 2},  {{-3, 2}, 3}, {{0, 2}, 0},  {{0, -1}, 1},    {{0, 0}, 255},
               {{2, -3}, 1}, {{-1, 0}, 3}, {{0.5f, -0.5f}, 2}, {{-0.0f, 0}, 255}};
  for (const auto& c : cases)
    EXPECT_EQ(direction_code(c.velocity), c.code) << c.velocity.x << ", " << c.velocity.y;
}

TEST(GameEvent, DebugFormsAndTheEngineRoundTrip) {
  const GameEvent collision = game_event::Collision{NodeId{3}, std::nullopt, NodeId{4}, ContactPhase::Ended};
  // An absent optional is printed as `None` and a present one is wrapped in `Some`. An event
  // without fields prints as its bare name.
  EXPECT_EQ(debug(collision),
            "Collision { side: Some(NodeId(3)), other_side: None, other: NodeId(4), phase: Ended }");
  EXPECT_EQ(debug(GameEvent(game_event::Hiss{})), "Hiss");
  EXPECT_EQ(debug(GameEvent(game_event::SoundRequest{"audio/sfx/hiss.ogg", 1.0f, 1.0f})),
            "SoundRequest { path: \"audio/sfx/hiss.ogg\", volume: 1.0, speed: 1.0 }");
  EXPECT_EQ(debug(GameEvent(game_event::SnakeCrushed{std::nullopt, "", {{1, 2}}})),
            "SnakeCrushed { crusher: None, sound: \"\", cells: [Vec2i { x: 1, y: 2 }] }");

  const auto kind = scene_event_kind(collision);
  // Guards the dereference on the next line.
  ASSERT_NE(game_event_of(kind), nullptr);
  EXPECT_EQ(*game_event_of(kind), collision);
  EXPECT_EQ(debug(kind), "Game(" + debug(collision) + ")");
  // A second kind made from the same event is equal to the first, so the comparison looks at the
  // payload and not at which object holds it.
  EXPECT_EQ(kind, scene_event_kind(collision));
  EXPECT_NE(kind, scene_event_kind(game_event::Hiss{}));
  // A kind that belongs to the engine holds no game event, and callers learn that from the null
  // pointer.
  EXPECT_EQ(game_event_of(qartore::scene::SceneEventKind::Submit{"x"}), nullptr);
}

TEST(GameEvent, ReadsEveryForm) {
  // An event without fields may be a bare name or a one-key map holding null. An event with fields
  // may be a map or an array in field order. In maps, unknown keys such as `extra` are skipped, an
  // absent optional stays empty, and an absent `speed` becomes 1.0. A vector may likewise be `[1,
  // 2]` or a map with x and y, even within one list.
  const struct {
    const char* text;
    GameEvent want;
  } cases[] = {
      {R"("Hiss")", game_event::Hiss{}},
      {R"({"SpawnRequest": null})", game_event::SpawnRequest{}},
      {R"("SensorVacated")", game_event::SensorVacated{}},
      {R"({"Collision": {"other": 4, "phase": "Began", "side": 7, "extra": true}})",
       game_event::Collision{NodeId{7}, std::nullopt, NodeId{4}, ContactPhase::Began}},
      {R"({"Sensor": [null, 2, 4, {"Ended": null}]})",
       game_event::Sensor{std::nullopt, NodeId{2}, NodeId{4}, ContactPhase::Ended}},
      {R"({"SoundRequest": {"path": "audio/sfx/frazzle.ogg", "volume": 0.5}})",
       game_event::SoundRequest{"audio/sfx/frazzle.ogg", 0.5f, 1.0f}},
      {R"({"SoundRequest": ["audio/sfx/horn.ogg", 1.0, 1.5]})", game_event::SoundRequest{"audio/sfx/horn.ogg", 1.0f, 1.5f}},
      {R"({"MovementBlocked": {"velocity": {"x": 1.0, "y": 0.0}, "velocity_z": 0.0, "direction": 2}})",
       game_event::MovementBlocked{{1, 0}, 0, 2}},
      {R"({"ScoreRequest": {"scorer": 9, "points": 5, "position": null}})",
       game_event::ScoreRequest{std::nullopt, NodeId{9}, 5}},
      {R"({"ActorEaten": {"food_kind": "chick", "chick_stage": "egg", "eater": 1, "eaten": 2, "growth": 3.0}})",
       game_event::ActorEaten{"chick", "egg", std::nullopt, NodeId{1}, NodeId{2}, 3.0, 0}},
      {R"({"SnakeCrushed": {"crusher": 5, "sound": "", "cells": [[1, 2], {"x": 3, "y": 4}]}})",
       game_event::SnakeCrushed{NodeId{5}, "", {{1, 2}, {3, 4}}}},
      {R"({"LightningRequest": {"eater": 1, "position": [1, 2, 3]}})",
       game_event::LightningRequest{NodeId{1}, {1, 2, 3}}},
      {R"({"DestroyRequest": {"node": 12}})", game_event::DestroyRequest{NodeId{12}}},
  };
  for (const auto& c : cases) {
    const auto got = read(c.text);
    // The streamed part is evaluated on failure only, so asking for the error here does not touch
    // a successful result.
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text << " gave " << debug(*got);
  }
}

TEST(GameEvent, ReaderMessages) {
  // The checks below compare the error's `text`, which holds the wording alone. A missing field, a
  // repeated one and a wrong array length are told apart, and an event with fields refuses both
  // its bare name and a plain number.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"5", "invalid type: integer `5`, expected variant identifier"},
      {R"("Collision")", "invalid type: unit variant, expected struct variant GameEvent::Collision"},
      {R"({"DestroyRequest": 5})", "invalid type: integer `5`, expected struct variant GameEvent::DestroyRequest"},
      {R"({"Hiss": 1})", "invalid type: integer `1`, expected unit variant"},
      {R"({"Collision": {"other": 4}})", "missing field `phase`"},
      {R"({"Collision": {"other": 4, "other": 5, "phase": "Began"}})", "duplicate field `other`"},
      {R"({"Collision": [null]})", "invalid length 1, expected struct variant GameEvent::Collision with 4 elements"},
      {R"({"Collision": {"other": 4, "phase": "Middle"}})",
       "unknown variant `Middle`, expected one of `Began`, `Ongoing`, `Ended`"},
      {R"({"Collision": {"other": 4, "phase": 0}})", "invalid type: integer `0`, expected enum ContactPhase"},
      {R"({"Hiss": null, "MouthEffect": null})", "invalid value: map, expected map with a single key"},
  };
  for (const auto& c : cases) {
    const auto got = read(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().text, c.message) << c.text;
  }
  const auto unknown = read(R"("TongueOut")");
  ASSERT_FALSE(unknown);
  // The 68 characters end just after the second listed name and its comma. The rest of the list is
  // left open, so a new event further down does not break this test.
  EXPECT_EQ(unknown.error().text.substr(0, 68),
            "unknown variant `TongueOut`, expected one of `Collision`, `Sensor`, ");
}

}  // namespace
